/*
 * Ties a loopback listener to a pool of workers that share one set of routes. An accepted
 * descriptor goes through dispatch to the worker with the fewest open connections, and answers are
 * reported back as a signal on this object's thread. The routes must exist before the workers and
 * outlive them, because each worker holds a reference to them.
 */
#include "ReferenceService.h"

#include "ServiceRoutes.h"
#include "ServiceWorker.h"

#include <QHostAddress>
#include <QTcpServer>

#include <algorithm>

namespace lectoria::reference {

namespace {

// Hands each accepted connection on by descriptor, before Qt wraps it in a socket of this thread.
class ConnectionDispatcher final : public QTcpServer {
public:
    explicit ConnectionDispatcher(std::function<void(qintptr)> dispatch)
        : m_dispatch(std::move(dispatch))
    {
    }

protected:
    void incomingConnection(qintptr socketDescriptor) override { m_dispatch(socketDescriptor); }

private:
    std::function<void(qintptr)> m_dispatch;
};

} // namespace

ReferenceService::ReferenceService(Options options, QObject* parent)
    : QObject(parent)
{
    const int workers = std::max(1, options.workers);
    // Copied out first, because the next line moves the options away.
    const ServiceWorker::Limits limits { options.idleTimeout, options.maximumRequestBytes };
    m_routes = std::make_unique<ServiceRoutes>(std::move(options));
    // The observer is set before any worker starts. It runs on the thread that made the answer, so
    // the signal is queued to this object's thread.
    m_routes->setAnswerObserver([this](const QString& path, int status) {
        QMetaObject::invokeMethod(
            this, [this, path, status] { Q_EMIT requestAnswered(path, status); }, Qt::QueuedConnection);
    });
    for (int i = 0; i < workers; ++i) {
        m_workers.push_back(std::make_unique<ServiceWorker>(*m_routes, limits));
        m_workers.back()->startServing();
    }
    m_listener = std::make_unique<ConnectionDispatcher>([this](qintptr descriptor) { dispatch(descriptor); });
}

ReferenceService::~ReferenceService()
{
    // Closing the listener first means no connection can be dispatched to a worker that is going
    // away.
    m_listener->close();
    m_workers.clear();
}

quint16 ReferenceService::listen(quint16 port)
{
    if (!m_listener->listen(QHostAddress::LocalHost, port))
        return 0;
    return m_listener->serverPort();
}

QUrl ReferenceService::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_listener->serverPort()));
}

void ReferenceService::planFaults(const FaultPlan& plan)
{
    m_routes->planFaults(plan);
}

void ReferenceService::endAllSessions()
{
    m_routes->endAllSessions();
}

// The constructor makes at least one worker, so the search always finds one; on a tie the earliest
// wins.
void ReferenceService::dispatch(qintptr socketDescriptor)
{
    // The least busy worker: a connection never waits behind another's synthesis while one is free.
    const auto worker = std::min_element(m_workers.begin(), m_workers.end(),
        [](const auto& a, const auto& b) { return a->openConnections() < b->openConnections(); });
    (*worker)->adopt(socketDescriptor);
}

} // namespace lectoria::reference
