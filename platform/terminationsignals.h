#pragma once

#include <QObject>

class QSocketNotifier;

namespace Ostrakon::Platform {

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the event loop, so that the program can
// end its servers before it goes: each server runs in a session of its own, where the
// terminal's Ctrl-C or hang-up never reaches it. One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Ends the process the way the signal would have: default action restored, signal raised
    // again, so that the parent sees it (a shell reports 130 for SIGINT).
    [[noreturn]] static void exitBy(int signal);

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Ostrakon::Platform
