#pragma once

#include "platform/crash/PendingReport.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

struct _GPollFD;

namespace lectoria::crash {

// Watches the GUI thread from a thread of its own: it posts a heartbeat request to the GUI thread's
// event loop and, when no answer came for `threshold`, notes a hang: it samples the GUI thread's stack and
// writes a pending hang report, which it keeps up to date while the hang lasts. When the GUI thread
// answers again the report is marked ended and `onHangEnded` runs (on the watchdog's thread). A hang
// the process does not survive stays pending for the next launch.
class HangWatchdog {
public:
    struct Options {
        QString pendingFolder;
        ReportIdentity identity;
        std::chrono::milliseconds threshold { 2000 };
        std::function<void()> onHangEnded;
    };

    // On the GUI thread.
    explicit HangWatchdog(Options options);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    // Starts watching once the GUI thread's event loop runs (start-up before it is no hang); stops by
    // itself when the application is about to quit.
    void start();
    void stop();

private:
    class HangLog;

    // The GUI thread's main-loop poll, wrapped while a watchdog follows it.
    static int pollGuiThread(_GPollFD* descriptors, unsigned int count, int timeout);
    void wakeWatcher();

    void run();
    void followPolls();
    void sendHeartbeats();
    void postHeartbeatRequest(quint64 sequence);
    void writeHang(PendingReport& report, const QString& path);

    Options m_options;
    std::unique_ptr<QObject> m_context;
    pthread_t m_guiThread {};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<quint64> m_answered { 0 };
    std::atomic<std::chrono::steady_clock::rep> m_answeredAt { 0 };

    // Following the polls: whether the GUI thread is out of its poll, since when, and which stretch
    // out of it this is; when it last went in; what the watchdog waits for.
    bool m_followsPolls = false;
    std::atomic<bool> m_guiBusy { false };
    std::atomic<std::chrono::steady_clock::rep> m_busySince { 0 };
    std::atomic<quint64> m_busyStretch { 0 };
    std::atomic<std::chrono::steady_clock::rep> m_idleSince { 0 };
    std::atomic<bool> m_waitingForWork { false };
    std::atomic<bool> m_watchingHang { false };
};

} // namespace lectoria::crash
