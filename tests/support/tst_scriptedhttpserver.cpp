/*
 * Checks the scripted HTTP server against a real QNetworkAccessManager. Responses are queued
 * first, requests are then sent, and both the replies and the server's record of the requests are
 * compared. Each test has its own server, so no queued response or recorded request carries over
 * from one to the other.
 */
#include "ScriptedHTTPServer.h"
#include "TaskRunner.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QTest>

using namespace lectoria;
using Server = test::ScriptedHTTPServer;

class ScriptedHTTPServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scriptedExchange();
    void heldResponseWaitsForRelease();
};

void ScriptedHTTPServerTest::scriptedExchange()
{
    Server server;
    Server::Response first;
    first.status = 429;
    // The odd capitals are deliberate: the reply is asked for Retry-After below, which shows that
    // the lookup ignores case.
    first.headers = { { "rETRY-aFTER", "2.5" }, { "X-Speech-Marks", "W10=" } };
    first.body = "slow down";
    server.enqueue(first);
    server.enqueue(Server::Response::json(200, R"({"ok": true})"));

    QNetworkAccessManager manager;
    // The body is taken by value so that it lives in the coroutine's frame across the co_await; a
    // reference to the caller's temporary would be less robust. The closure itself must outlive
    // the run, as its captures are reached through it.
    auto exchange = [&](QByteArray body) -> QCoro::Task<std::pair<int, QNetworkReply*>> {
        QNetworkRequest request(server.url(QStringLiteral("api/desktop/tts/chunk")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer abc");
        QNetworkReply* reply = manager.post(request, body);
        co_await reply;
        // The reply is handed out with its body unread, and the caller schedules its deletion.
        co_return std::pair { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply };
    };
    auto [status, reply] = test::run(exchange(R"({"text":"Hello."})"));
    QCOMPARE(status, 429);
    QCOMPARE(reply->rawHeader("Retry-After"), QByteArray("2.5"));
    QCOMPARE(reply->readAll(), QByteArray("slow down"));
    reply->deleteLater();

    // The second request gets the second queued response, which proves that the queue is served in
    // order.
    auto [status2, reply2] = test::run(exchange("second"));
    QCOMPARE(status2, 200);
    QCOMPARE(reply2->readAll(), QByteArray(R"({"ok": true})"));
    reply2->deleteLater();

    QCOMPARE(server.requestCount(), 2);
    const Server::Request& recorded = server.requests().first();
    QCOMPARE(recorded.method, QByteArray("POST"));
    QCOMPARE(recorded.path, QByteArray("/api/desktop/tts/chunk"));
    QCOMPARE(recorded.body, QByteArray(R"({"text":"Hello."})"));
    // Sent as Authorization but looked up in lower case, so the recorded headers must ignore case
    // too.
    QCOMPARE(recorded.header("authorization"), std::optional<QByteArray>("Bearer abc"));
    QCOMPARE(server.requests().at(1).body, QByteArray("second"));

    // Unscripted requests get a visible failure status.
    auto [status3, reply3] = test::run(exchange("third"));
    QCOMPARE(status3, 599);
    reply3->deleteLater();
}

void ScriptedHTTPServerTest::heldResponseWaitsForRelease()
{
    Server server;
    Server::Response held = Server::Response::json(200, "{}");
    held.hold = true;
    server.enqueue(held);

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(server.url(QStringLiteral("api/auth/me"))));
    // Wait until the server holds the request; releasing earlier could find nothing to let go.
    QTRY_COMPARE(server.heldCount(), 1);
    // Gives a response sent too early 50 ms to arrive, so that the check below can catch it.
    QTest::qWait(50);
    QVERIFY(!reply->isFinished());
    server.release();
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(server.requests().first().method, QByteArray("GET"));
    delete reply;
}

QTEST_GUILESS_MAIN(ScriptedHTTPServerTest)
#include "tst_scriptedhttpserver.moc"
