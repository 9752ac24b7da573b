#include "app/termination_signals.h"

#include "app/run_end.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QDebug>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is written by the handler, [1] read on the GUI thread.
int signalSockets[2] = {-1, -1};
volatile std::sig_atomic_t requested = 0;

void writeSignal(int number)
{
    // Only async-signal-safe calls here. The socket never blocks: when it is
    // full, an end is already on its way.
    requested = 1;
    const int savedErrno = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

// Neither end reaches the archiver or the started product.
bool prepare(int fd)
{
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0
        && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}

} // namespace
#endif

void endRunOnTerminationSignals(RunEnd &runEnd)
{
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0 || !prepare(signalSockets[0])
        || !prepare(signalSockets[1])) {
        qWarning() << "Termination signals end the run without cleaning it:" << std::strerror(errno);
        return;
    }
    auto *notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &runEnd);
    QObject::connect(notifier, &QSocketNotifier::activated, &runEnd, [&runEnd] {
        char number = 0;
        while (::read(signalSockets[1], &number, 1) == 1)
            qInfo() << "Ending the run on signal" << int(number);
        runEnd.endRun();
    });

    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(number, &action, nullptr);
#else
    Q_UNUSED(runEnd);
#endif
}

bool terminationRequested()
{
#ifdef Q_OS_UNIX
    return requested != 0;
#else
    return false;
#endif
}
