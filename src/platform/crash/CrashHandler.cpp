#include "platform/crash/CrashHandler.h"

#include "base/WorkerThreads.h"
#include "platform/crash/PendingReport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lectoria::crash {

namespace {

constexpr int handledSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP };
constexpr int maximumFrames = 96;
// Generous: the handler's code may be instrumented by sanitizers, and backtrace needs room of its own.
constexpr size_t alternateStackSize = 256 * 1024;

// Everything the handler touches is prepared before a crash; nothing here is allocated in the handler.
char g_pendingPath[4096];
char g_header[2048];
size_t g_headerLength = 0;
struct sigaction g_previousActions[std::size(handledSignals)];
std::terminate_handler g_previousTerminate = nullptr;
std::atomic<bool> g_installed { false };
std::atomic<bool> g_reporting { false };
std::atomic<bool> g_reportWritten { false };
std::atomic<long> g_reportingThread { 0 };
void* g_frames[maximumFrames];

void writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

// snprintf is not async-signal-safe; these are.
void writeDecimal(int fd, long long value)
{
    char digits[24];
    int position = sizeof digits;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[--position] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (negative)
        digits[--position] = '-';
    writeAll(fd, digits + position, sizeof digits - position);
}

void writeHex(int fd, unsigned long long value)
{
    char digits[18];
    int position = sizeof digits;
    do {
        digits[--position] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value > 0);
    digits[--position] = 'x';
    digits[--position] = '0';
    writeAll(fd, digits + position, sizeof digits - position);
}

// The report of the failing thread: the prepared header, what happened, then the frames.
void writeReport(int signal, const siginfo_t* info, bool terminated)
{
    const int fd = ::open(g_pendingPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, g_header, g_headerLength);
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    writeText(fd, "time=");
    writeDecimal(fd, now.tv_sec);
    writeText(fd, "\n");
    if (terminated) {
        writeText(fd, "terminated=1\n");
    } else {
        writeText(fd, "signal=");
        writeDecimal(fd, signal);
        writeText(fd, "\n");
        if (info) {
            writeText(fd, "signalCode=");
            writeDecimal(fd, info->si_code);
            writeText(fd, "\n");
            if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) {
                writeText(fd, "faultAddress=");
                writeHex(fd, reinterpret_cast<unsigned long long>(info->si_addr));
                writeText(fd, "\n");
            }
        }
    }
    writeText(fd, "ended=1\n");
    writeText(fd, PendingReport::framesLine);
    writeText(fd, "\n");
    // backtrace_symbols_fd writes straight to the file without allocating.
    const int count = ::backtrace(g_frames, maximumFrames);
    ::backtrace_symbols_fd(g_frames, count, fd);
    ::close(fd);
}

int indexOf(int signal)
{
    for (size_t index = 0; index < std::size(handledSignals); ++index) {
        if (handledSignals[index] == signal)
            return static_cast<int>(index);
    }
    return -1;
}

// Gives the signal back to whoever had it before (a sanitizer's handler, or the default that ends the
// process). A hardware fault recurs by itself once the handler returns, with its true details; a signal
// that was sent (raise, abort, kill) or a trap, which resumes after the instruction, is raised again.
void passOn(int signal, const siginfo_t* info)
{
    const int index = indexOf(signal);
    if (index >= 0)
        ::sigaction(signal, &g_previousActions[index], nullptr);
    else
        ::signal(signal, SIG_DFL);
    const bool faultRecurs = info && info->si_code > 0 && signal != SIGTRAP;
    if (!faultRecurs)
        ::raise(signal);
}

long currentThreadID()
{
    return ::syscall(SYS_gettid);
}

// One report per process. A crash inside the report (or the abort after terminate) passes straight on;
// another thread crashing meanwhile waits a little, so that the first report is complete before the
// process ends.
void reportOnce(int signal, const siginfo_t* info, bool terminated)
{
    if (!g_reporting.exchange(true)) {
        g_reportingThread.store(currentThreadID());
        writeReport(signal, info, terminated);
        g_reportWritten.store(true);
        return;
    }
    if (g_reportingThread.load() == currentThreadID())
        return;
    for (int waited = 0; waited < 200 && !g_reportWritten.load(); ++waited) {
        timespec pause { 0, 10 * 1000 * 1000 };
        ::nanosleep(&pause, nullptr);
    }
}

void handleSignal(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    reportOnce(signal, info, false);
    passOn(signal, info);
    errno = savedErrno;
}

void handleTerminate()
{
    reportOnce(0, nullptr, true);
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

bool giveThreadAlternateStack()
{
    void* memory = ::mmap(nullptr, alternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = alternateStackSize;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, alternateStackSize);
        return false;
    }
    return true;
}

// A worker thread's alternate stack, given back when the thread ends.
class WorkerAlternateStack {
public:
    void install()
    {
        // A thread that has one already (a sanitizer gives each thread its own) keeps it: its owner
        // frees it when the thread ends.
        stack_t current {};
        if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
            return;
        void* memory = ::mmap(nullptr, alternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t stack {};
        stack.ss_sp = memory;
        stack.ss_size = alternateStackSize;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, alternateStackSize);
            return;
        }
        m_memory = memory;
    }
    ~WorkerAlternateStack()
    {
        if (!m_memory)
            return;
        stack_t disabled {};
        disabled.ss_flags = SS_DISABLE;
        ::sigaltstack(&disabled, nullptr);
        ::munmap(m_memory, alternateStackSize);
    }

private:
    void* m_memory = nullptr;
};

void prepareWorkerThread()
{
    thread_local WorkerAlternateStack stack;
    stack.install();
}

bool copyInto(char* target, size_t capacity, const QByteArray& text)
{
    if (static_cast<size_t>(text.size()) >= capacity)
        return false;
    std::memcpy(target, text.constData(), static_cast<size_t>(text.size()));
    target[text.size()] = '\0';
    return true;
}

} // namespace

bool CrashHandler::install(const QString& pendingFolder, const ReportIdentity& identity)
{
    if (g_installed.load())
        return false;
    if (!QDir().mkpath(pendingFolder))
        return false;

    const qint64 pid = ::getpid();
    const QString fileName
        = QStringLiteral("crash-%1-%2").arg(QDateTime::currentSecsSinceEpoch()).arg(pid) + PendingReport::fileSuffix;
    PendingReport header;
    header.pid = pid;
    header.appVersion = identity.appVersion;
    header.osVersion = identity.osVersion;
    // The encoded form up to the first field the handler fills in itself.
    QByteArray headerText = header.encoded();
    headerText.truncate(headerText.indexOf("ended="));
    if (!copyInto(g_pendingPath, sizeof g_pendingPath, QFile::encodeName(QDir(pendingFolder).filePath(fileName)))
        || !copyInto(g_header, sizeof g_header, headerText))
        return false;
    g_headerLength = static_cast<size_t>(headerText.size());

    // The first backtrace loads the unwinder, which allocates: do it now rather than in the handler.
    ::backtrace(g_frames, maximumFrames);
    giveThreadAlternateStack();

    struct sigaction action { };
    action.sa_sigaction = handleSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t index = 0; index < std::size(handledSignals); ++index)
        ::sigaction(handledSignals[index], &action, &g_previousActions[index]);
    g_previousTerminate = std::set_terminate(handleTerminate);
    // The other threads get theirs before their first work: an overflow of a parser's stack on hostile
    // input is reported too.
    WorkerThreads::setPreparation(&prepareWorkerThread);
    g_installed.store(true);
    return true;
}

bool CrashHandler::isInstalled()
{
    return g_installed.load();
}

QString CrashHandler::pendingFilePath()
{
    return g_installed.load() ? QFile::decodeName(g_pendingPath) : QString();
}

} // namespace lectoria::crash
