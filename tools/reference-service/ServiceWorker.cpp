#include "ServiceWorker.h"

#include "ServiceRoutes.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QTcpServer>
#include <QTcpSocket>

namespace lectoria::reference {

namespace {

// Feeds sockets accepted by another thread to the HTTP server of this one, through the server's
// ordinary path for new connections.
class ConnectionAdopter final : public QTcpServer {
public:
    explicit ConnectionAdopter(std::atomic<int>& openConnections)
        : m_openConnections(openConnections)
    {
        // The HTTP server takes only listening servers; this one never accepts anything itself.
        listen(QHostAddress::LocalHost, 0);
        pauseAccepting();
    }

    void adopt(qintptr descriptor)
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            --m_openConnections;
            return;
        }
        QObject::connect(socket, &QObject::destroyed, [&counter = m_openConnections] { --counter; });
        addPendingConnection(socket);
        Q_EMIT newConnection();
    }

private:
    std::atomic<int>& m_openConnections;
};

} // namespace

ServiceWorker::ServiceWorker(ServiceRoutes& routes)
    : m_routes(routes)
{
}

ServiceWorker::~ServiceWorker()
{
    quit();
    wait();
}

void ServiceWorker::startServing()
{
    std::unique_lock lock(m_mutex);
    start();
    m_ready.wait(lock, [this] { return m_adopter != nullptr; });
}

void ServiceWorker::adopt(qintptr socketDescriptor)
{
    ++m_openConnections;
    QMetaObject::invokeMethod(
        m_adopter,
        [adopter = m_adopter, socketDescriptor] { static_cast<ConnectionAdopter*>(adopter)->adopt(socketDescriptor); },
        Qt::QueuedConnection);
}

void ServiceWorker::run()
{
    QHttpServer server;
    m_routes.install(server);
    auto* adopter = new ConnectionAdopter(m_openConnections);
    server.bind(adopter); // the server owns it from here
    {
        std::lock_guard lock(m_mutex);
        m_adopter = adopter;
    }
    m_ready.notify_all();
    exec();
}

} // namespace lectoria::reference
