#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>

namespace lectoria::test {

// An HTTP/1.1 server on 127.0.0.1 (port 0) that answers with scripted responses, in order, and
// records every request it gets.
class ScriptedHTTPServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path; // with the query
        QList<QPair<QByteArray, QByteArray>> headers; // as sent
        QByteArray body;

        // Case-insensitive header lookup.
        std::optional<QByteArray> header(const QByteArray& name) const;
    };

    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers; // sent as given, letter case kept
        QByteArray body;
        int delayMs = 0;
        bool hold = false; // wait for release() before answering
        bool closeWithoutAnswer = false; // drop the connection instead of answering

        static Response json(int status, const QByteArray& body);
    };

    using Handler = std::function<Response(const Request&)>;

    explicit ScriptedHTTPServer(QObject* parent = nullptr);
    ~ScriptedHTTPServer() override;

    quint16 port() const;
    QUrl baseURL() const; // http://127.0.0.1:<port>/
    QUrl url(const QString& path) const;

    // Queues a response for the next request; unscripted requests get the handler's answer, else 599.
    void enqueue(Response response);
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // Answers held responses, oldest first; `count` < 0 releases all.
    void release(int count = -1);
    int heldCount() const { return static_cast<int>(m_held.size()); }

    const QList<Request>& requests() const { return m_requests; }
    int requestCount() const { return static_cast<int>(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(int index);

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        Response response;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Response& response);
    void send(QTcpSocket* socket, const Response& response);

    QTcpServer m_server;
    std::deque<Response> m_script;
    std::deque<Held> m_held;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace lectoria::test
