#pragma once

#include "core/json.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace Ostrakon::Gui {

// How far a running request has come, as the server reports it: a bar (filled to
// progress/total, or moving when the total is unknown) and the server's message under it.
class ProgressStrip : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressStrip(QWidget *parent = nullptr);

    // The params of a notifications/progress; shows the strip. A flood of them is drawn at
    // most once a frame, the latest winning.
    void setProgress(const Core::Json &progress);
    // Hides the strip until the next progress.
    void reset();

    QProgressBar *bar() const { return m_bar; }
    QString message() const;

private:
    void apply();

    Core::Json m_latest;
    QTimer *m_frame;
    QProgressBar *m_bar;
    QLabel *m_message;
};

} // namespace Ostrakon::Gui
