/*
 * Serves scripted answers over local TCP from the Qt event loop. Bytes gather in a buffer per
 * socket until a request is complete; it is then recorded and given the next scripted response,
 * the handler's, or a 599. The response passes through answer, which applies the delay and then
 * the hold, and send writes it out. Held responses wait in their own queue until release is
 * called.
 */
#include "ScriptedHTTPServer.h"

#include <QTimer>

namespace lectoria::test {

// The first match wins; an absent header gives nullopt, a header without a value an empty array.
std::optional<QByteArray> ScriptedHTTPServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

ScriptedHTTPServer::Response ScriptedHTTPServer::Response::json(int status, const QByteArray& body)
{
    Response response;
    response.status = status;
    response.headers = { { "Content-Type", "application/json" } };
    response.body = body;
    return response;
}

ScriptedHTTPServer::ScriptedHTTPServer(QObject* parent)
    : QObject(parent)
{
    // Port 0 lets the system pick a free port, so port and baseURL have their values from here on.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHTTPServer::onNewConnection);
}

ScriptedHTTPServer::~ScriptedHTTPServer() = default;

quint16 ScriptedHTTPServer::port() const
{
    return m_server.serverPort();
}

QUrl ScriptedHTTPServer::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port()));
}

QUrl ScriptedHTTPServer::url(const QString& path) const
{
    return baseURL().resolved(QUrl(path));
}

void ScriptedHTTPServer::enqueue(Response response)
{
    m_script.push_back(std::move(response));
}

void ScriptedHTTPServer::release(int count)
{
    // A negative count never reaches 0, so the queue is emptied. An entry whose socket is gone is
    // dropped but still uses up one of `count`.
    while (!m_held.empty() && count != 0) {
        Held held = std::move(m_held.front());
        m_held.pop_front();
        if (held.socket)
            send(held.socket, held.response);
        if (count > 0)
            --count;
    }
}

void ScriptedHTTPServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        // The socket is emitting this signal, so it is deleted later, not here.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedHTTPServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may hold several requests or part of one, so whole requests are taken until the
    // rest is incomplete; that rest waits for the next read.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({ name, value });
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // The 4 is the blank line's `\r\n\r\n`: headers ending at 50 with a length of 10 need 64
        // bytes. Without a Content-Length the body counts as empty.
        if (buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        buffer.remove(0, headerEnd + 4 + contentLength);

        // Recorded before the handler runs, so requests already includes this one. The response is
        // chosen before the signal, so a slot that calls enqueue affects later requests only.
        m_requests.append(request);
        Response response;
        if (!m_script.empty()) {
            response = std::move(m_script.front());
            m_script.pop_front();
        } else if (m_handler) {
            response = m_handler(request);
        } else {
            response.status = 599;
            response.body = "no scripted response";
        }
        Q_EMIT requestReceived(static_cast<int>(m_requests.size()) - 1);
        answer(socket, response);
    }
}

void ScriptedHTTPServer::answer(QTcpSocket* socket, const Response& response)
{
    // The socket may be deleted during a delay, hence the guarded pointer, and the response is
    // copied because the caller's is gone by then. A delayed response joins the held queue only
    // when its delay ends.
    QPointer<QTcpSocket> guarded(socket);
    auto deliver = [this, guarded, response]() {
        if (!guarded)
            return;
        if (response.hold)
            m_held.push_back({ guarded, response });
        else
            send(guarded, response);
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, deliver);
    else
        deliver();
}

void ScriptedHTTPServer::send(QTcpSocket* socket, const Response& response)
{
    if (response.closeWithoutAnswer) {
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            hasLength = true;
    }
    // The connection stays open, so the client needs a length to find the body's end. A
    // Content-Length set in the script is sent as it is, even if it differs from the body.
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "\r\n" + response.body;
    socket->write(out);
    socket->flush();
}

} // namespace lectoria::test
