#pragma once

#include <QWidget>

namespace Ostrakon::Gui {

class Theme;

// The round badge beside the dock's handle: a maximise icon that fades, slides and grows in
// as a drag pulls past the widest docked width (primary once it is all the way), or, while the
// dock is maximised, a minimise icon. It never takes the pointer.
class EventsDockBadge : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 32;

    explicit EventsDockBadge(Theme *theme, QWidget *parent = nullptr);
    void setProgress(double progress);
    void setMinimise(bool minimise);
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Theme *m_theme;
    double m_progress = 0;
    bool m_minimise = false;
};

} // namespace Ostrakon::Gui
