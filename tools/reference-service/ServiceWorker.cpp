#include "ServiceWorker.h"

#include "ServiceRoutes.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

namespace lectoria::reference {

namespace {

// Holds one connection to the worker's limits: closes it after a quiet spell, and answers a request
// larger than the limit with 413 and closes it, before the server buffers the request. It sees every
// piece of the request first (its handler is connected before the server's), and the server reads
// all there is at each turn, so what it sees then is what came since.
class ConnectionGuard final : public QObject {
public:
    ConnectionGuard(QTcpSocket* socket, ServiceWorker::Limits limits)
        : QObject(socket)
        , m_socket(socket)
        , m_limits(limits)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(limits.idleTimeout);
        connect(&m_idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::received);
        // An answer being sent ends the request: the next one starts counting afresh.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            m_idle.start();
            m_requestBytes = 0;
            m_head.clear();
        });
        m_idle.start();
    }

private:
    static constexpr qsizetype headLimit = 64 * 1024;

    void received()
    {
        m_idle.start();
        if (m_refused) {
            m_socket->readAll();
            return;
        }
        const qint64 available = m_socket->bytesAvailable();
        m_requestBytes += available;
        const qsizetype headEnd = m_head.indexOf("\r\n\r\n");
        if (headEnd < 0 && m_head.size() < headLimit) {
            m_head += m_socket->peek(std::min<qint64>(available, headLimit - m_head.size()));
            // A declared length over the limit is refused before the body arrives.
            if (const std::optional<qint64> declared = declaredLength();
                declared && *declared > m_limits.maximumRequestBytes) {
                refuse();
                return;
            }
        }
        if (m_requestBytes > m_limits.maximumRequestBytes)
            refuse();
    }

    // The Content-Length of a complete request head, when it has one.
    std::optional<qint64> declaredLength() const
    {
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        for (const QByteArray& line : m_head.first(end).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0 || line.first(colon).trimmed().toLower() != "content-length")
                continue;
            bool ok = false;
            const qint64 length = line.sliced(colon + 1).trimmed().toLongLong(&ok);
            return ok ? std::optional<qint64>(length) : std::nullopt;
        }
        return std::nullopt;
    }

    void refuse()
    {
        m_refused = true;
        m_socket->readAll(); // the server never sees the rest
        const QByteArray body = "The request is too large.\n";
        m_socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    const ServiceWorker::Limits m_limits;
    QTimer m_idle;
    qint64 m_requestBytes = 0;
    QByteArray m_head;
    bool m_refused = false;
};

// Feeds sockets accepted by another thread to the HTTP server of this one, through the server's
// ordinary path for new connections.
class ConnectionAdopter final : public QTcpServer {
public:
    ConnectionAdopter(std::atomic<int>& openConnections, ServiceWorker::Limits limits)
        : m_openConnections(openConnections)
        , m_limits(limits)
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
        // Before the server's own handlers, so that it sees each piece first.
        new ConnectionGuard(socket, m_limits);
        addPendingConnection(socket);
        Q_EMIT newConnection();
    }

private:
    std::atomic<int>& m_openConnections;
    const ServiceWorker::Limits m_limits;
};

} // namespace

ServiceWorker::ServiceWorker(ServiceRoutes& routes, Limits limits)
    : m_routes(routes)
    , m_limits(limits)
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
    auto* adopter = new ConnectionAdopter(m_openConnections, m_limits);
    server.bind(adopter); // the server owns it from here
    {
        std::lock_guard lock(m_mutex);
        m_adopter = adopter;
    }
    m_ready.notify_all();
    exec();
}

} // namespace lectoria::reference
