/*
 * Carries a signal out of its handler into the event loop: the handler writes the signal number as
 * one byte to one end of a socket pair, and a notifier on the other end has readPipe() emit it.
 */
#include "terminationsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Ostrakon::Platform {

namespace {

int pipeEnds[2] = {-1, -1};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    // The handler may interrupt code that is about to look at errno, so the write must not leave
    // its own value there.
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    // Non-blocking matters at both ends: a full buffer cannot stall the handler, and the loop in
    // readPipe() stops once the pair is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) {
        std::perror("ostrakon: cannot watch for termination signals");
        return;
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // Default actions come back before the ends close, so no handler writes to a closed
    // descriptor.
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void TerminationSignals::readPipe()
{
    char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1)
        emit received(int(byte));
}

void TerminationSignals::exitBy(int signal)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    std::_Exit(128 + signal); // in case the signal is blocked
}

} // namespace Ostrakon::Platform
