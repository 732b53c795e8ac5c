/*
 * Notices when the GUI thread stays away from its event loop for the threshold and keeps a pending
 * report of it on disk. start() runs on the GUI thread and chooses how to watch: by wrapping
 * GLib's poll function, or by posting heartbeats to the event loop. A second thread then runs
 * followPolls() or sendHeartbeats(), and both drive a HangLog through begin, refresh and end. The
 * threads share atomics, plus a mutex and condition variable for sleeping and stopping. The stack
 * sample comes from a signal sent to the GUI thread, whose handler fills global buffers.
 */
#include "platform/crash/HangWatchdog.h"

#include "base/AppError.h"
#include "base/AtomicFile.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <execinfo.h>
#include <glib.h>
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

// A function rather than a constant, because glibc works out SIGRTMIN at run time.
int sampleSignal()
{
    return SIGRTMIN + 3;
}

void takeSample(int, siginfo_t*, void*)
{
    // The count is stored before the ready flag, so a reader that sees the flag also sees the
    // finished frames and their count.
    g_sampleCount.store(::backtrace(g_sampleFrames, maximumFrames));
    g_sampleReady.store(true);
}

void installSampler()
{
    // The static initializer runs once per process, so later watchdogs share this handler and its
    // buffers. SA_RESTART lets restartable system calls of the GUI thread resume after a sample
    // instead of failing with EINTR.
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
    // Cleared before the signal goes out, or the previous sample's flag would pass for this one's
    // answer.
    g_sampleReady.store(false);
    if (::pthread_kill(thread, sampleSignal()) != 0)
        return {};
    // Waits at most 100 times 10 ms, about one second. A thread that has not run the handler by
    // then yields an empty list, and the report goes out without frames.
    for (int waited = 0; waited < 100 && !g_sampleReady.load(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!g_sampleReady.load())
        return {};
    const int count = g_sampleCount.load();
    QStringList frames;
    // Symbols are looked up here and not in the handler, because backtrace_symbols allocates and
    // the interrupted thread may hold the allocator's lock. It returns a single block, so freeing
    // the array frees the strings too.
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

Clock::rep nowCount()
{
    return Clock::now().time_since_epoch().count();
}

Clock::time_point timePoint(Clock::rep count)
{
    return Clock::time_point(Clock::duration(count));
}

// The watchdog that follows the GUI thread's polls, and the poll it wraps; GUI thread only.
HangWatchdog* g_pollWatcher = nullptr;
GPollFunc g_originalPoll = nullptr;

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

// A blocking poll of the GUI thread's main loop is its idle time; each return from one starts a busy
// stretch, which is a hang once it lasts the threshold.
gint HangWatchdog::pollGuiThread(GPollFD* descriptors, guint count, gint timeout)
{
    HangWatchdog* self = g_pollWatcher;
    // A poll with timeout 0 merely checks for events and does not idle, so the busy stretch goes
    // on through it.
    if (timeout == 0 || !self)
        return g_originalPoll(descriptors, count, timeout);
    // The time is stored before the busy flag is cleared: a watcher that sees the thread idle can
    // then read when the stretch ended.
    self->m_idleSince.store(nowCount());
    self->m_guiBusy.store(false);
    if (self->m_watchingHang.load())
        self->wakeWatcher();
    const gint result = g_originalPoll(descriptors, count, timeout);
    self->m_busySince.store(nowCount());
    // The number tells stretches apart. If stretch 7 ends and 8 begins while the watcher sleeps,
    // the busy flag reads true both times and the count alone shows the change.
    self->m_busyStretch.fetch_add(1);
    self->m_guiBusy.store(true);
    if (self->m_waitingForWork.load())
        self->wakeWatcher();
    return result;
}

void HangWatchdog::wakeWatcher()
{
    // Holding the mutex keeps the notification from falling between the watcher's check of its
    // condition and its going to sleep, where it would be lost.
    std::lock_guard lock(m_mutex);
    m_wake.notify_all();
}

void HangWatchdog::start()
{
    // The calling thread is the one that gets sampled, so start() has to run on the GUI thread.
    m_guiThread = ::pthread_self();
    installSampler();
    // With GLib's main loop (Qt's usual one on Linux) the watchdog follows the GUI thread's polls and
    // sleeps while the thread idles; otherwise it sends heartbeats, which wake both threads ten times
    // a second.
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // One watchdog at a time can own the poll hook; another one started meanwhile falls back to
    // heartbeats.
    if (!g_pollWatcher && dispatcher && dispatcher->inherits("QEventDispatcherGlib")) {
        GMainContext* context = g_main_context_default();
        g_originalPoll = g_main_context_get_poll_func(context);
        g_pollWatcher = this;
        g_main_context_set_poll_func(context, &HangWatchdog::pollGuiThread);
        m_followsPolls = true;
    }
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, m_context.get(), [this] { stop(); });
    // Queued: the thread starts only once the event loop turns.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            std::lock_guard lock(m_mutex);
            // Covers a second start() and a stop() that came before the event loop turned.
            if (m_thread.joinable() || m_stopping)
                return;
            // The event loop runs: what the GUI thread does from here on until its next poll counts.
            m_busySince.store(nowCount());
            m_busyStretch.fetch_add(1);
            m_guiBusy.store(true);
            m_thread = std::thread([this] { run(); });
        },
        Qt::QueuedConnection);
}

// Can run twice, on aboutToQuit and again from the destructor: the second call finds no thread to
// join and no hook to remove. m_stopping is not reset, so a stopped watchdog does not start again.
// Must not be called from onHangEnded, which runs on the thread joined here.
void HangWatchdog::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_followsPolls && g_pollWatcher == this) {
        g_main_context_set_poll_func(g_main_context_default(), g_originalPoll);
        g_pollWatcher = nullptr;
    }
}

void HangWatchdog::postHeartbeatRequest(quint64 sequence)
{
    // The lambda runs in the event loop of m_context's thread, so it is answered once that loop
    // turns. The time is stored before the sequence number, so whoever sees the answer also sees
    // its time.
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

// One hang's pending report, written when the hang is noticed, refreshed while it lasts and marked
// ended when the GUI thread answers again.
class HangWatchdog::HangLog {
public:
    explicit HangLog(HangWatchdog& watchdog)
        : m_watchdog(watchdog)
    {
    }
    bool isOpen() const { return m_open; }

    void begin(Clock::time_point start)
    {
        const Clock::time_point now = Clock::now();
        m_open = true;
        m_start = start;
        m_report = PendingReport();
        m_report.kind = PendingReport::Kind::hang;
        m_report.pid = ::getpid();
        m_report.appVersion = m_watchdog.m_options.identity.appVersion;
        m_report.osVersion = m_watchdog.m_options.identity.osVersion;
        // The hang began earlier than it was noticed, so the wall clock is set back by the
        // steady-clock difference: noticed 2000 ms after the start, it gets the time two seconds
        // ago.
        m_report.time = QDateTime::currentDateTimeUtc().addMSecs(-milliseconds(now - start));
        m_report.ended = false;
        m_report.frames = sampleStack(m_watchdog.m_guiThread);
        // The clock is read again because sampling may have taken up to a second.
        m_report.hangDurationMilliseconds = milliseconds(Clock::now() - start);
        // The counter separates hangs that begin in the same second. The path stays fixed until
        // the next begin(), so refresh() and end() rewrite the same file.
        m_path = QDir(m_watchdog.m_options.pendingFolder)
                     .filePath(QStringLiteral("hang-%1-%2-%3")
                                   .arg(m_report.time.toSecsSinceEpoch())
                                   .arg(m_report.pid)
                                   .arg(++m_count)
                         + PendingReport::fileSuffix);
        m_watchdog.writeHang(m_report, m_path);
        m_lastWrite = Clock::now();
    }

    void refresh(Clock::time_point now)
    {
        // The heartbeat loop calls this on each 100 ms tick; the check holds writes to about one a
        // second.
        if (now - m_lastWrite < reportRefresh)
            return;
        m_report.hangDurationMilliseconds = milliseconds(now - m_start);
        m_watchdog.writeHang(m_report, m_path);
        m_lastWrite = now;
    }

    void end(Clock::time_point endedAt)
    {
        m_report.hangDurationMilliseconds = milliseconds(endedAt - m_start);
        m_report.ended = true;
        m_watchdog.writeHang(m_report, m_path);
        m_open = false;
        // Called after the final write, so the callback finds the report already marked ended.
        if (m_watchdog.m_options.onHangEnded)
            m_watchdog.m_options.onHangEnded();
    }

private:
    HangWatchdog& m_watchdog;
    bool m_open = false;
    Clock::time_point m_start;
    Clock::time_point m_lastWrite;
    PendingReport m_report;
    QString m_path;
    int m_count = 0;
};

void HangWatchdog::run()
{
    if (m_followsPolls)
        followPolls();
    else
        sendHeartbeats();
}

void HangWatchdog::followPolls()
{
    HangLog hang(*this);
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_guiBusy.load()) {
            // Idle until the GUI thread's next poll returns.
            m_waitingForWork.store(true);
            m_wake.wait(lock, [this] { return m_stopping || m_guiBusy.load(); });
            m_waitingForWork.store(false);
            continue;
        }
        // The number is read before the start time. In the opposite order an old start could be
        // paired with a new stretch, and a short stretch would look like a long one.
        const quint64 stretch = m_busyStretch.load();
        const Clock::time_point since = timePoint(m_busySince.load());
        const auto stretchEnded = [&] { return !m_guiBusy.load() || m_busyStretch.load() != stretch; };
        // Nothing but stopping cuts this sleep short, which spares the GUI thread a wake-up at
        // each poll. With a 2 s threshold, a stretch begun at 10.0 s is checked at 12.0 s; if
        // another began at 11.9 s, the loop goes round and waits until 13.9 s.
        m_wake.wait_until(lock, since + m_options.threshold, [this] { return m_stopping; });
        if (m_stopping || stretchEnded())
            continue;

        m_watchingHang.store(true);
        // Sampling and file writing happen without the mutex, since the GUI thread takes it in
        // wakeWatcher() and would otherwise wait for the disk.
        lock.unlock();
        hang.begin(since);
        lock.lock();
        while (!m_stopping && !stretchEnded()) {
            m_wake.wait_for(lock, reportRefresh, [&] { return m_stopping || stretchEnded(); });
            if (m_stopping || stretchEnded())
                break;
            lock.unlock();
            hang.refresh(Clock::now());
            lock.lock();
        }
        m_watchingHang.store(false);
        // Stopping is asked for on the GUI thread, which therefore runs again.
        const Clock::time_point endedAt = stretchEnded() ? timePoint(m_idleSince.load()) : Clock::now();
        lock.unlock();
        hang.end(std::max(endedAt, since));
        lock.lock();
    }
}

void HangWatchdog::sendHeartbeats()
{
    quint64 sent = 0;
    Clock::time_point sentAt;
    HangLog hang(*this);

    while (true) {
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            stopping = m_wake.wait_for(lock, tick, [this] { return m_stopping; });
        }
        const Clock::time_point now = Clock::now();
        // Both numbers begin at 0, so the first round counts as answered and sends request 1. No
        // further request goes out until that one is answered, so a hang does not fill the event
        // queue.
        const bool answered = m_answered.load() >= sent;
        if (stopping) {
            // Stopping is asked for on the GUI thread, which therefore runs again.
            if (hang.isOpen())
                hang.end(answered ? timePoint(m_answeredAt.load()) : now);
            return;
        }
        if (answered) {
            // Ends at the time the GUI thread recorded, since this loop may notice the answer up
            // to a tick later.
            if (hang.isOpen())
                hang.end(timePoint(m_answeredAt.load()));
            sentAt = now;
            postHeartbeatRequest(++sent);
            continue;
        }
        if (!hang.isOpen() && now - sentAt >= m_options.threshold)
            hang.begin(sentAt);
        else if (hang.isOpen())
            hang.refresh(now);
    }
}

} // namespace lectoria::crash
