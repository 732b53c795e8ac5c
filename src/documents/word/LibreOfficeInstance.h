#pragma once

#include "platform/sandbox/SandboxLauncher.h"

#include "base/LockedTemporaryFolder.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lectoria {

// One LibreOffice kept running, headless and sandboxed, between conversions: starting it is nearly all
// of a conversion's time. A conversion is a short LibreOffice start in the same sandbox with the same
// profile, which finds the running one through the pipe in their shared /tmp, hands it the document and
// waits until it is converted. The instance has a thread of its own, which lives as long as it does
// (the sandbox ends with the thread that started it), and ends with the program.
class LibreOfficeInstance {
public:
    // Where the conversions' files lie inside the sandbox.
    static inline const QString workPath = QStringLiteral("/lectoria/work");
    // The name of the instance's folder in the temporary folder, which it holds while it lives.
    static inline const QString folderPrefix = QStringLiteral("lectoria-office-");

    // The process-wide instance; nothing runs until `ensureRunning`.
    static LibreOfficeInstance& shared();
    ~LibreOfficeInstance();
    LibreOfficeInstance(const LibreOfficeInstance&) = delete;
    LibreOfficeInstance& operator=(const LibreOfficeInstance&) = delete;

    enum class Start { failed, wasRunning, started };
    // Starts the instance unless it runs, and waits until later starts can find it. `failed` when the
    // folders cannot be made, the sandbox or LibreOffice cannot start, or it is not found in time.
    // A `started` instance can be found before it is ready: its first conversion waits for the rest
    // of its start.
    Start ensureRunning(const QString& office, std::chrono::milliseconds timeout);
    bool isRunning() const;
    // The sandbox's process id while it runs, else 0.
    qint64 processID() const;
    // What the instance printed since it started: a line for each conversion it made.
    QString output() const;
    // Ends the instance (if any) and waits until it is gone.
    void stop();

    // The sandbox a conversion runs in: the instance's profile, its /tmp and the work folder.
    SandboxLauncher sandbox() const;
    // The work folder on this side of the sandbox (empty when it could not be made).
    QString workFolder() const;

private:
    LibreOfficeInstance();
    void run(QString office, SandboxLauncher launcher);
    bool isFound() const;
    void stopLocked();

    // Held while the instance lives, so that a later run removes it only once this one ended.
    LockedTemporaryFolder m_folder;
    std::mutex m_control; // one start or stop at a time
    mutable std::mutex m_mutex; // the state the instance's thread shares
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_started = false;
    bool m_running = false;
    bool m_stopRequested = false;
    qint64 m_processID = 0;
};

} // namespace lectoria
