#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalSocket;
class QLockFile;

namespace lectoria {

// One running application per user. The first start holds a lock file and listens on a local
// socket in the user's runtime folder; a later start finds the lock taken and hands its one message
// to the first, then ends. Each side checks that the process at the other end of the socket runs
// as the same user (SO_PEERCRED); a connection carries one message of at most
// `maximumMessageSize` bytes, and at most `maximumConnections` are open at once. GUI thread only.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This process holds the lock and receives the messages.
        primary,
        // Another process holds it; `send` reaches it.
        secondary,
        // No private folder for the lock: the process runs on its own.
        unavailable,
    };

    static inline const QString fallbackFolderName = QStringLiteral("Instance");
    static constexpr qsizetype maximumMessageSize = 64 * 1024;
    static constexpr std::chrono::milliseconds peerTimeout { 5000 };
    // Later starts come one at a time; more at once than this are dropped unread.
    static constexpr int maximumConnections = 8;

    // `folder` holds the lock and the socket; empty: $XDG_RUNTIME_DIR when it is private to the user,
    // else the folder `fallbackFolderName` of LectoriaMac in the user's cache home, else in the data
    // home, made private to the user; without any, the role stays `unavailable`. `socketOptions`
    // are the socket file's permissions.
    explicit SingleInstance(QString name, QString folder = QString(),
        QLocalServer::SocketOptions socketOptions = QLocalServer::UserAccessOption, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and listens, or finds the process that holds it.
    Role start();
    Role role() const { return m_role; }
    QString socketPath() const;

    // As the secondary: hands `message` to the primary and waits for its receipt. False when no
    // primary of this user took it within `timeout` (or the message is too long).
    bool send(const QByteArray& message, std::chrono::milliseconds timeout = peerTimeout);

    // The user id of the process at the other end of a connected local socket; -1 when unknown.
    static qint64 peerUserID(qintptr socketDescriptor);

Q_SIGNALS:
    // A message from a later start of this user, whole.
    void messageReceived(const QByteArray& message);

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QString m_name;
    QString m_folder;
    QLocalServer::SocketOptions m_socketOptions;
    Role m_role = Role::unavailable;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    int m_openConnections = 0;
};

} // namespace lectoria
