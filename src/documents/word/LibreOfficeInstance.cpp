/*
 * Keeps one LibreOffice process alive on a thread of its own and tells callers whether it can be
 * reached. ensureRunning clears the shared flags and starts the thread on run, which starts the
 * process, reports the result through m_changed and then polls until the process ends or a stop is
 * requested. m_control lets one start or stop happen at a time and is taken before m_mutex, which
 * guards the flags and the process id. Readiness is judged from outside the sandbox, by the pipe
 * file in the instance's tmp folder.
 */
#include "documents/word/LibreOfficeInstance.h"

#include "base/AppError.h"
#include "base/RegularFile.h"
#include "base/WorkerThreads.h"
#include "documents/word/LibreOfficeConverter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <limits>
#include <unistd.h>

namespace lectoria {

namespace {

// LibreOffice's single-instance pipe: a later start with the same profile hands its work to the first.
const QStringList pipeNames { QStringLiteral("OSL_PIPE_*_SingleOfficeIPC_*") };

void stopSharedInstance()
{
    LibreOfficeInstance::shared().stop();
}

} // namespace

LibreOfficeInstance& LibreOfficeInstance::shared()
{
    // What the conversions of a run that crashed left behind goes before this run adds its own.
    static const bool tidied = (LibreOfficeConverter::removeLeftoverFolders(), true);
    Q_UNUSED(tidied);
    static LibreOfficeInstance instance;
    return instance;
}

LibreOfficeInstance::LibreOfficeInstance()
    : m_folder(folderPrefix + QStringLiteral("XXXXXX"))
{
    // ensureRunning and workFolder test only m_folder.isValid(), so a folder that is only partly
    // set up is removed as a whole.
    if (!m_folder.isValid() || !LibreOfficeConverter::writeProfile(m_folder.filePath(QStringLiteral("profile")))
        || !QDir().mkpath(m_folder.filePath(QStringLiteral("tmp")))
        || !QDir().mkpath(m_folder.filePath(QStringLiteral("work"))))
        m_folder.remove();
}

LibreOfficeInstance::~LibreOfficeInstance()
{
    // Joins the thread; destroying a std::thread that is still joinable would terminate the
    // program.
    stop();
}

SandboxLauncher LibreOfficeInstance::sandbox() const
{
    SandboxLauncher launcher = LibreOfficeConverter::sandbox(m_folder.filePath(QStringLiteral("profile")));
    // Both sides need the same /tmp: the pipe made there is what later starts look for, and
    // isFound lists it from outside.
    launcher
        .addFolder(m_folder.filePath(QStringLiteral("tmp")), QStringLiteral("/tmp"), SandboxLauncher::Access::readWrite)
        .addFolder(workFolder(), workPath, SandboxLauncher::Access::readWrite);
    return launcher;
}

QString LibreOfficeInstance::workFolder() const
{
    return m_folder.isValid() ? m_folder.filePath(QStringLiteral("work")) : QString();
}

// QDir::System is needed because Qt lists sockets only with that flag. A pipe file can outlast its
// process, so ensureRunning also asks isRunning.
bool LibreOfficeInstance::isFound() const
{
    return !QDir(m_folder.filePath(QStringLiteral("tmp")))
                .entryList(pipeNames, QDir::AllEntries | QDir::System | QDir::Hidden)
                .isEmpty();
}

bool LibreOfficeInstance::isRunning() const
{
    const std::lock_guard lock(m_mutex);
    return m_running;
}

qint64 LibreOfficeInstance::processID() const
{
    const std::lock_guard lock(m_mutex);
    return m_running ? m_processID : 0;
}

QString LibreOfficeInstance::output() const
{
    try {
        // The office's messages, for diagnostics: their first megabyte.
        RegularFile file(m_folder.filePath(QStringLiteral("output.txt")), std::numeric_limits<qint64>::max());
        QByteArray bytes(1024 * 1024, Qt::Uninitialized);
        // Cuts off the part of the uninitialised buffer that the read did not fill.
        bytes.truncate(file.read(bytes.data(), bytes.size()));
        return QString::fromUtf8(bytes);
    } catch (const AppError&) {
        return {};
    }
}

LibreOfficeInstance::Start LibreOfficeInstance::ensureRunning(
    const QString& office, std::chrono::milliseconds timeout)
{
    if (!m_folder.isValid())
        return Start::failed;
    // Held for the whole start, so a second caller waits here and then finds the instance running.
    const std::lock_guard control(m_control);
    if (isRunning() && isFound())
        return Start::wasRunning;
    // Joins the earlier thread, so nothing uses the tmp folder while it is cleared and m_thread
    // can be assigned again.
    stopLocked();
    // A pipe left by an instance that is gone would only make the next start wait for it.
    QDir tmp(m_folder.filePath(QStringLiteral("tmp")));
    tmp.removeRecursively();
    QDir().mkpath(tmp.path());

    static const bool stopsWithTheApplication = [] {
        if (QCoreApplication::instance())
            qAddPostRoutine(stopSharedInstance);
        return true;
    }();
    Q_UNUSED(stopsWithTheApplication);

    {
        // stopLocked has just set m_stopRequested; left set, it would end the new process at its
        // first poll.
        const std::lock_guard lock(m_mutex);
        m_started = false;
        m_running = false;
        m_stopRequested = false;
        m_processID = 0;
    }
    m_thread = std::thread(WorkerThreads::prepared([this, office, launcher = sandbox()] { run(office, launcher); }));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    // run sets m_started even when the launch fails, so a failure returns at once instead of using
    // up the timeout.
    if (!m_changed.wait_until(lock, deadline, [this] { return m_started; }) || !m_running)
        return Start::failed;
    // The pipe appears early in LibreOffice's start; a start that finds it queues its work until the
    // instance is ready.
    while (m_running && !isFound()) {
        // Nothing signals the pipe's appearance, so the folder is listed again every 25 ms. The
        // wait releases m_mutex, which lets run report an early exit.
        if (m_changed.wait_for(lock, std::chrono::milliseconds(25), [this] { return !m_running; }))
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            return Start::failed;
    }
    return m_running ? Start::started : Start::failed;
}

void LibreOfficeInstance::run(QString office, SandboxLauncher launcher)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(m_folder.filePath(QStringLiteral("output.txt")));
    process.setStandardErrorFile(QProcess::nullDevice());
    // The open (hidden) empty document keeps the instance running between conversions: LibreOffice
    // ends once its last document is closed.
    const bool started = launcher.start(process, office,
        { QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(LibreOfficeConverter::profilePath).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
            QStringLiteral("--nologo"), QStringLiteral("private:factory/swriter") });
    {
        const std::lock_guard lock(m_mutex);
        m_started = true;
        m_running = started;
        m_processID = started ? process.processId() : 0;
    }
    m_changed.notify_all();
    if (!started)
        return;
    for (;;) {
        // Waits in slices of 100 ms, which bounds how long a stop request goes unnoticed.
        if (process.waitForFinished(100))
            break;
        const std::lock_guard lock(m_mutex);
        if (m_stopRequested)
            break;
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10'000);
    }
    {
        // Reached also when LibreOffice ends by itself, so isRunning turns false and the next
        // ensureRunning starts afresh.
        const std::lock_guard lock(m_mutex);
        m_running = false;
        m_processID = 0;
    }
    m_changed.notify_all();
}

void LibreOfficeInstance::stop()
{
    const std::lock_guard control(m_control);
    stopLocked();
}

// The caller holds m_control. m_mutex must be released before the join, because run takes it to
// see the request and to finish; holding it would deadlock. Without a thread to join this only
// resets the state, so repeated calls do no harm.
void LibreOfficeInstance::stopLocked()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    m_running = false;
    m_processID = 0;
}

} // namespace lectoria
