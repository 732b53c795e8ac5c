#include "platform/desktop/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lectoria {

namespace {

// The message ends at the first NUL, which no URL or command word holds.
constexpr char messageEnd = '\0';
const QByteArray receipt = QByteArrayLiteral("ok\n");

// A folder only this user can reach: owned by the user, a real folder, no access for others.
bool isPrivateFolder(const QString& path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 0077) == 0;
}

QString defaultFolder(const QString& name)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(QFile::decodeName(runtime)))
        return QFile::decodeName(runtime);
    const QString fallback = QDir::tempPath() + QStringLiteral("/%1-%2").arg(name).arg(::getuid());
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    return isPrivateFolder(fallback) ? fallback : QString();
}

} // namespace

SingleInstance::SingleInstance(QString name, QString folder, QLocalServer::SocketOptions socketOptions, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_folder(folder.isEmpty() ? defaultFolder(m_name) : std::move(folder))
    , m_socketOptions(socketOptions)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + u'/' + m_name + QStringLiteral(".socket");
}

SingleInstance::Role SingleInstance::start()
{
    if (m_role != Role::unavailable || m_folder.isEmpty())
        return m_role;
    m_lock = std::make_unique<QLockFile>(m_folder + u'/' + m_name + QStringLiteral(".lock"));
    // The holder may run for weeks; only a holder that no longer exists leaves a stale lock.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_role = m_lock->error() == QLockFile::LockFailedError ? Role::secondary : Role::unavailable;
        m_lock.reset();
        return m_role;
    }

    // Holding the lock, any socket file left there is from an earlier run.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(m_socketOptions);
    if (!m_server->listen(socketPath())) {
        delete m_server;
        m_server = nullptr;
        m_role = Role::unavailable;
        return m_role;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    m_role = Role::primary;
    return m_role;
}

qint64 SingleInstance::peerUserID(qintptr socketDescriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0
        || ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return -1;
    return credentials.uid;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (peerUserID(socket->socketDescriptor()) != static_cast<qint64>(::getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never finishes its message does not keep its connection.
        QTimer::singleShot(peerTimeout, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    QByteArray buffer = socket->property("message").toByteArray();
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf(messageEnd);
    if (end < 0) {
        if (buffer.size() > maximumMessageSize) {
            socket->abort();
            return;
        }
        socket->setProperty("message", buffer);
        return;
    }
    if (end > maximumMessageSize) {
        socket->abort();
        return;
    }
    socket->setProperty("message", QVariant());
    // One message per connection: whatever follows is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(receipt);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT messageReceived(buffer.left(end));
}

bool SingleInstance::send(const QByteArray& message, std::chrono::milliseconds timeout)
{
    if (m_role != Role::secondary || message.size() > maximumMessageSize || message.contains(messageEnd))
        return false;
    const QDeadlineTimer deadline(timeout);
    // The primary may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
            QThread::msleep(50);
            continue;
        }
        if (peerUserID(socket.socketDescriptor()) != static_cast<qint64>(::getuid())) {
            socket.abort();
            return false;
        }
        socket.write(message + messageEnd);
        const auto remaining = [&deadline] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)); };
        socket.waitForBytesWritten(remaining());
        QByteArray answer = socket.readAll();
        while (!answer.contains('\n') && socket.waitForReadyRead(remaining()))
            answer += socket.readAll();
        return answer == receipt;
    }
    return false;
}

} // namespace lectoria
