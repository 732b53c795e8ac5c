#include "platform/desktop/SingleInstance.h"

#include "base/AppDirectories.h"
#include "base/AppError.h"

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
#include <sys/un.h>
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

// Makes `path` a folder only this user can reach, narrowing one made earlier; false when it is not
// a folder of this user's own (a link, a file, another owner's folder).
bool makePrivateFolder(const QString& path)
{
    try {
        AppDirectories::ensureDirectory(QFileInfo(path).path());
    } catch (const AppError&) {
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    struct stat status = {};
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    if ((status.st_mode & 0077) != 0)
        ::chmod(native.constData(), 0700);
    return isPrivateFolder(path);
}

// Where the lock and the socket go: the runtime folder when it is the user's alone; else a folder of
// the application's own in the user's cache home, then in the data home. Never the shared temporary
// folder, where another user may have taken the name first.
QString defaultFolder(const QString& name)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(QFile::decodeName(runtime)))
        return QFile::decodeName(runtime);
    // The socket's whole path must fit in a socket address.
    const qsizetype room = static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)) - 1;
    for (const QString& home : { AppDirectories::cacheHome(), AppDirectories::dataHome() }) {
        const QString folder
            = home + u'/' + QLatin1String(AppDirectories::folderName) + u'/' + SingleInstance::fallbackFolderName;
        const QString socket = folder + u'/' + name + QStringLiteral(".socket");
        if (QFile::encodeName(socket).size() <= room && makePrivateFolder(folder))
            return folder;
    }
    return QString();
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
    m_server->setMaxPendingConnections(maximumConnections);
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
        // Another user's, or one more than a later start ever needs: dropped before it is read.
        if (peerUserID(socket->socketDescriptor()) != static_cast<qint64>(::getuid())
            || m_openConnections >= maximumConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        connect(socket, &QObject::destroyed, this, [this] { --m_openConnections; });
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
    const auto remaining = [&deadline] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)); };
    // The primary may hold the lock a moment before it listens, and drops a connection while all its
    // places are taken: both are tried again until the deadline.
    for (; !deadline.hasExpired(); QThread::msleep(50)) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(remaining()))
            continue;
        if (peerUserID(socket.socketDescriptor()) != static_cast<qint64>(::getuid())) {
            socket.abort();
            return false;
        }
        socket.write(message + messageEnd);
        socket.waitForBytesWritten(remaining());
        QByteArray answer = socket.readAll();
        while (!answer.contains('\n') && socket.waitForReadyRead(remaining()))
            answer += socket.readAll();
        if (answer == receipt)
            return true;
        // The primary answers only after it took the message, so a connection closed without a word
        // delivered nothing and may be tried again; anything else is not our primary.
        if (!answer.isEmpty() || socket.state() == QLocalSocket::ConnectedState)
            return false;
    }
    return false;
}

} // namespace lectoria
