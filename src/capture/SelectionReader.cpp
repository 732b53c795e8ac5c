#include "capture/SelectionReader.h"

#include "base/WorkerThreads.h"
#include "capture/SelectionCaptureWorker.h"

#include "base/StuckThreads.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>
#include <QThread>

namespace lectoria {

namespace {

QPointer<SelectionReader>& sharedInstance()
{
    static QPointer<SelectionReader> instance;
    return instance;
}

} // namespace

SelectionReader& SelectionReader::shared()
{
    QPointer<SelectionReader>& instance = sharedInstance();
    if (!instance) {
        instance = new SelectionReader;
        // Stopped with the application, while the event loops still exist.
        instance->setParent(QCoreApplication::instance());
    }
    return *instance;
}

void SelectionReader::stopShared()
{
    delete sharedInstance().data();
}

SelectionReader::SelectionReader() = default;

SelectionReader::~SelectionReader()
{
    if (!m_thread)
        return;
    // The worker is deleted on its own thread as the thread ends, after its event loop stopped,
    // so no capture of it resumes against deleted state. A capture blocked for good (an application
    // that never answers) does not hold the quit: the thread and its worker are then left running.
    m_thread->quit();
    StuckThreads::waitOrAbandon(m_thread, stopTimeout, StuckThreads::StuckThreadError::selectionCapture);
}

bool SelectionReader::isSupported()
{
    // On Wayland without XWayland the accessibility ways remain.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && (QGuiApplication::platformName() == QLatin1String("xcb")
            || QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
}

void SelectionReader::start()
{
    if (m_thread)
        return;
    qRegisterMetaType<LateCopyWatchEnd>();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("LectoriaSelection"));
    m_worker = new SelectionCaptureWorker;
    m_worker->moveToThread(m_thread);
    WorkerThreads::prepareOnStart(*m_thread);
    connect(
        m_thread, &QThread::finished, m_worker, [worker = m_worker] { delete worker; }, Qt::DirectConnection);
    connect(m_worker, &SelectionCaptureWorker::waitingForModifierRelease, this,
        &SelectionReader::waitingForModifierRelease);
    connect(m_worker, &SelectionCaptureWorker::lateCopyWatchEnded, this, &SelectionReader::lateCopyWatchEnded);
    m_thread->start();
}

void SelectionReader::followFocus()
{
    if (!isSupported())
        return;
    start();
    QMetaObject::invokeMethod(m_worker, &SelectionCaptureWorker::followFocus, Qt::QueuedConnection);
}

QCoro::Task<std::optional<QString>> SelectionReader::readSelectedTextFromProcess(qint64 pid)
{
    if (!isSupported() || pid <= 0)
        co_return std::nullopt;
    start();
    auto result = std::make_shared<QPromise<std::optional<QString>>>();
    result->start();
    QFuture<std::optional<QString>> future = result->future();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, pid, result] { worker->enqueue(pid, result); }, Qt::QueuedConnection);
    std::optional<QString> text = co_await future;
    co_return text;
}

} // namespace lectoria
