/*
 * Carries termination signals from the handler to a Qt signal through a pipe. The constructor
 * opens the pipe, watches its reading end and only then installs the handler; the destructor
 * undoes this in reverse. The descriptors are shared by the whole process, so a second object
 * finds them in use and stays uninstalled.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lectoria {

namespace {

constexpr int handledSignals[] = { SIGTERM, SIGINT, SIGHUP };
// At file scope because a signal handler receives no object pointer; -1 marks a pipe that is not
// open.
int pipeEnds[2] = { -1, -1 };

extern "C" void writeSignalToPipe(int signalNumber)
{
    // The handler may interrupt code that is about to read errno, and write can change it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a quit request: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = writeSignalToPipe;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // Default handling returns before the pipe closes, so a late signal cannot write to a closed
    // descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char bytes[16];
    ssize_t count;
    // The pipe is non-blocking: once drained, read returns -1 and the loop ends instead of
    // freezing the thread.
    while ((count = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t index = 0; index < count; ++index)
            Q_EMIT received(bytes[index]);
    }
}

} // namespace lectoria
