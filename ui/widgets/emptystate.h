#pragma once

#include <QWidget>

class QLabel;

namespace Ostrakon::Gui {

// A title and an optional hint, centred in the space given, in the muted colour.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHintGap = 4; // between the title and the hint
    EmptyState(const QString &title, const QString &hint = {}, QWidget *parent = nullptr);
    QString title() const;
    QString hint() const;

private:
    QLabel *m_title;
    QLabel *m_hint;
};

} // namespace Ostrakon::Gui
