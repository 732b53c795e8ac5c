#include "platform/crash/HangWatchdog.h"

#include "base/AppError.h"
#include "base/AtomicFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

namespace lectoria::crash {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto tick = std::chrono::milliseconds(100);
constexpr auto reportRefresh = std::chrono::seconds(1);
constexpr int maximumFrames = 96;

// The GUI thread's stack, taken by the GUI thread itself in a signal handler.
void* g_sampleFrames[maximumFrames];
std::atomic<int> g_sampleCount { 0 };
std::atomic<bool> g_sampleReady { false };

int sampleSignal()
{
    return SIGRTMIN + 3;
}

void takeSample(int, siginfo_t*, void*)
{
    g_sampleCount.store(::backtrace(g_sampleFrames, maximumFrames));
    g_sampleReady.store(true);
}

void installSampler()
{
    static const bool installed = [] {
        ::backtrace(g_sampleFrames, 1); // loads the unwinder outside the handler
        struct sigaction action { };
        action.sa_sigaction = takeSample;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        return ::sigaction(sampleSignal(), &action, nullptr) == 0;
    }();
    Q_UNUSED(installed);
}

QStringList sampleStack(pthread_t thread)
{
    g_sampleReady.store(false);
    if (::pthread_kill(thread, sampleSignal()) != 0)
        return {};
    for (int waited = 0; waited < 100 && !g_sampleReady.load(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!g_sampleReady.load())
        return {};
    const int count = g_sampleCount.load();
    QStringList frames;
    if (char** symbols = ::backtrace_symbols(g_sampleFrames, count)) {
        for (int index = 0; index < count; ++index)
            frames.append(QString::fromLocal8Bit(symbols[index]));
        std::free(symbols);
    }
    return frames;
}

qint64 milliseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

} // namespace

HangWatchdog::HangWatchdog(Options options)
    : m_options(std::move(options))
    , m_context(std::make_unique<QObject>())
{
}

HangWatchdog::~HangWatchdog()
{
    stop();
}

void HangWatchdog::start()
{
    m_guiThread = ::pthread_self();
    installSampler();
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, m_context.get(), [this] { stop(); });
    // Queued: the thread starts only once the event loop turns.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            std::lock_guard lock(m_mutex);
            if (m_thread.joinable() || m_stopping)
                return;
            m_thread = std::thread([this] { run(); });
        },
        Qt::QueuedConnection);
}

void HangWatchdog::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void HangWatchdog::postHeartbeatRequest(quint64 sequence)
{
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, sequence] {
            m_answeredAt.store(Clock::now().time_since_epoch().count());
            m_answered.store(sequence);
        },
        Qt::QueuedConnection);
}

void HangWatchdog::writeHang(PendingReport& report, const QString& path)
{
    try {
        QDir().mkpath(m_options.pendingFolder);
        writeFileAtomically(path, report.encoded());
    } catch (const AppError&) {
        // Nowhere to keep it; the hang goes unreported.
    }
}

void HangWatchdog::run()
{
    quint64 sent = 0;
    Clock::time_point sentAt;
    bool hanging = false;
    Clock::time_point hangStart;
    Clock::time_point lastWrite;
    PendingReport report;
    QString path;
    int hangCount = 0;

    const auto endHang = [&](Clock::time_point endedAt) {
        report.hangDurationMilliseconds = milliseconds(endedAt - hangStart);
        report.ended = true;
        writeHang(report, path);
        hanging = false;
        if (m_options.onHangEnded)
            m_options.onHangEnded();
    };

    while (true) {
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            stopping = m_wake.wait_for(lock, tick, [this] { return m_stopping; });
        }
        const Clock::time_point now = Clock::now();
        const bool answered = m_answered.load() >= sent;
        if (stopping) {
            // Stopping is asked for on the GUI thread, which therefore runs again.
            if (hanging)
                endHang(answered ? Clock::time_point(Clock::duration(m_answeredAt.load())) : now);
            return;
        }
        if (answered) {
            if (hanging)
                endHang(Clock::time_point(Clock::duration(m_answeredAt.load())));
            sentAt = now;
            postHeartbeatRequest(++sent);
            continue;
        }
        const Clock::duration waited = now - sentAt;
        if (!hanging && waited >= m_options.threshold) {
            hanging = true;
            hangStart = sentAt;
            report = PendingReport();
            report.kind = PendingReport::Kind::hang;
            report.pid = ::getpid();
            report.appVersion = m_options.identity.appVersion;
            report.osVersion = m_options.identity.osVersion;
            report.time = QDateTime::currentDateTimeUtc().addMSecs(-milliseconds(waited));
            report.ended = false;
            report.frames = sampleStack(m_guiThread);
            report.hangDurationMilliseconds = milliseconds(Clock::now() - hangStart);
            path = QDir(m_options.pendingFolder)
                       .filePath(QStringLiteral("hang-%1-%2-%3")
                                     .arg(report.time.toSecsSinceEpoch())
                                     .arg(report.pid)
                                     .arg(++hangCount)
                           + PendingReport::fileSuffix);
            writeHang(report, path);
            lastWrite = Clock::now();
        } else if (hanging && now - lastWrite >= reportRefresh) {
            report.hangDurationMilliseconds = milliseconds(now - hangStart);
            writeHang(report, path);
            lastWrite = now;
        }
    }
}

} // namespace lectoria::crash
