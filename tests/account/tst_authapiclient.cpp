/*
 * Drives AuthAPIClient against a scripted HTTP server and checks both the request that arrives and
 * the value or error that comes back. A test queues its answer first, then runs the coroutine to
 * its end through the test helpers, and only then reads the recorded requests. Table-driven slots
 * take their rows from the _data slot of the same name. The calls differ in how trouble surfaces:
 * exchange and refresh turn a bad status or a lost connection into an AuthError with a text for
 * the user, fetchCurrentUser lets connection errors through as URLError, and logout reports
 * nothing.
 */
#include "AccountTestSupport.h"
#include "ScriptedHTTPServer.h"
#include "TaskRunner.h"

#include "account/AuthAPIClient.h"
#include "account/AuthError.h"
#include "base/URLError.h"
#include "base/network/SharedAPISession.h"

#include <QJsonDocument>
#include <QTest>

using namespace lectoria;
using Server = test::ScriptedHTTPServer;

namespace {

// Seconds on the same scale as TokenSet's expiry, so not Unix time. A constant clock lets an
// expiry derived from "now" be compared exactly.
constexpr double fixedNow = 700000000;

// Spliced as raw text into exchange answers and sent whole by the current-user rows. hasAppleId
// differs from both other flags, so mixing it up with either neighbour fails the comparison.
const QByteArray userJSON
    = R"({"id":"u1","email":"ada@example.org","name":"Ada","isVerified":true,"hasAppleId":false,"hasGoogleId":true})";

// The session is shared by address between all clients built here; only the base URL and the
// timeout vary from test to test.
AuthAPIClient clientFor(
    const QUrl& baseURL, std::chrono::milliseconds requestTimeout = AuthAPIClient::defaultRequestTimeout)
{
    return AuthAPIClient(
        baseURL, &sharedAPISession(), [] { return fixedNow; }, requestTimeout);
}

// A body that is not JSON gives a null document and therefore an empty object, so a malformed
// request shows up as a failed comparison, not a crash.
QJsonObject bodyOf(const Server::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class AuthAPIClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the _data slot first and then the slot of the same name once per row, so the
    // two names have to stay in step.
    void postFailuresMap_data();
    void postFailuresMap();
    void exchangeSendsCodeAndBuildsTokens();
    void refreshReplacesBothTokens();
    void undecodableAnswers_data();
    void undecodableAnswers();
    void fetchCurrentUserMap_data();
    void fetchCurrentUserMap();
    void logoutIgnoresEveryOutcome();
    void endpointURLAppendsComponents_data();
    void endpointURLAppendsComponents();
    void userJSONLeavesAbsentNameOut();
};

// The shared failure mapping of the exchange and refresh POSTs. kind -1 means success.
void AuthAPIClientTest::postFailuresMap_data()
{
    // Names and types must match the QFETCH lines of postFailuresMap, and each row streams its
    // values in the order of these columns.
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answer"); // false: the connection closes without an answer
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    const QByteArray revoked = R"({"error":"Token revoked"})";
    const QByteArray refreshOK = R"({"accessToken":"a2","refreshToken":"r2"})";
    // The additional member checks that keys the decoder does not know are ignored.
    const QByteArray exchangeOK = R"({"user":)" + userJSON + R"(,"accessToken":"a","refreshToken":"r","extra":1})";
    const int rejected = int(AuthError::Kind::rejected);
    const int server = int(AuthError::Kind::server);
    const int network = int(AuthError::Kind::network);

    // In this table 400, 401 and 403 map to rejected and the other error statuses to server. The
    // message is the body's "error" member when that is a string, otherwise a text built from the
    // status.
    QTest::newRow("refresh 401 with error text") << false << 401 << revoked << true << rejected << "Token revoked";
    QTest::newRow("refresh 500 with error text") << false << 500 << revoked << true << server << "Token revoked";
    QTest::newRow("exchange 400 with error text") << true << 400 << revoked << true << rejected << "Token revoked";
    QTest::newRow("exchange 403 not JSON")
        << true << 403 << QByteArray("<html>no</html>") << true << rejected << "Request failed (403)";
    // 42 is valid JSON but not a string, so the message falls back to the status, 404.
    QTest::newRow("exchange 404 numeric error")
        << true << 404 << QByteArray(R"({"error":42})") << true << server << "Request failed (404)";
    // An empty string is still a string: the message stays empty and the status text is not used.
    QTest::newRow("refresh 401 empty error text")
        << false << 401 << QByteArray(R"({"error":""})") << true << rejected << "";
    QTest::newRow("exchange 502 no body") << true << 502 << QByteArray() << true << server << "Request failed (502)";
    // An array has no members, so the word inside it is not taken for an error text and the
    // fallback with 409 applies.
    QTest::newRow("refresh 200 array body error")
        << false << 409 << QByteArray(R"(["error"])") << true << server << "Request failed (409)";
    // 201 is accepted by both POSTs, whereas fetchCurrentUser refuses it.
    QTest::newRow("refresh 201 is success") << false << 201 << refreshOK << true << -1 << "";
    QTest::newRow("exchange 201 is success") << true << 201 << exchangeOK << true << -1 << "";
    // With no answer sent, the 200 only fills its column; the expected kind comes from the lost
    // connection alone.
    QTest::newRow("refresh no answer") << false << 200 << QByteArray() << false << network
                                       << "Network error. Check your connection and try again.";
    QTest::newRow("exchange no answer") << true << 200 << QByteArray() << false << network
                                        << "Network error. Check your connection and try again.";
}

void AuthAPIClientTest::postFailuresMap()
{
    QFETCH(bool, exchange);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answer);
    QFETCH(int, kind);
    QFETCH(QString, message);

    Server server;
    Server::Response response = Server::Response::json(status, body);
    response.closeWithoutAnswer = !answer;
    server.enqueue(response);
    if (!answer)
        server.enqueue(response); // for Qt's one resend
    const AuthAPIClient client = clientFor(server.baseURL());

    // The two calls return different types, so a Task<void> wraps them for failureOf. A coroutine
    // lambda keeps its captures in the closure object, which is why it is a named local: it has to
    // live until the task has ended.
    auto call = [&]() -> QCoro::Task<void> {
        if (exchange)
            co_await client.exchangeCode(QStringLiteral("c"), QStringLiteral("v"));
        else
            co_await client.refreshTokens(QStringLiteral("r"));
    };
    // Null when the task ended normally, otherwise the exception it ended with.
    const std::exception_ptr failure = test::failureOf(call());
    QVERIFY(server.requestCount() >= 1); // Qt resends once on a connection closed without an answer
    if (kind < 0) {
        QVERIFY(!failure);
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const AuthError& error) {
        QCOMPARE(int(error.kind()), kind);
        // The description is optional, so the row with the empty error text expects a present but
        // empty string, not nullopt.
        QCOMPARE(error.userFacingDescription(), std::optional<QString>(message));
    } catch (...) {
        QFAIL("expected an AuthError");
    }
}

void AuthAPIClientTest::exchangeSendsCodeAndBuildsTokens()
{
    Server server;
    // The argument is the expiry in Unix seconds, carried inside the token.
    const QString jwt = test::makeJWT(1800000000);
    server.enqueue(Server::Response::json(
        200, R"({"user":)" + userJSON + R"(,"accessToken":")" + jwt.toUtf8() + R"(","refreshToken":"r1"})"));
    // The client is a temporary that lives to the end of this full expression. That is long enough
    // because run() finishes the task within it; keeping the task for later would leave it with a
    // destroyed client.
    const auto [user, tokens] = test::run(
        clientFor(server.baseURL()).exchangeCode(QStringLiteral("the-code"), QStringLiteral("the-verifier")));

    const Server::Request& request = server.requests().at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/api/auth/desktop/exchange"));
    QCOMPARE(request.header("content-type"), std::optional<QByteArray>("application/json"));
    // No access token exists before the exchange, so none may be sent.
    QCOMPARE(request.header("authorization"), std::nullopt);
    // Comparing the whole object also rules out additional members, while the order of keys does
    // not matter.
    QCOMPARE(bodyOf(request),
        (QJsonObject { { QStringLiteral("code"), QStringLiteral("the-code") },
            { QStringLiteral("codeVerifier"), QStringLiteral("the-verifier") } }));

    QCOMPARE(user,
        (AccountUser {
            QStringLiteral("u1"), QStringLiteral("ada@example.org"), QStringLiteral("Ada"), true, false, true }));
    // The expiry is read from the token and moved from the Unix epoch to the reference date; the
    // clock plays no part here.
    QCOMPARE(tokens, (TokenSet { jwt, QStringLiteral("r1"), 1800000000 - referenceDateUnixOffset }));
}

void AuthAPIClientTest::refreshReplacesBothTokens()
{
    Server server;
    // An access token that is not a JWT expires 600 s after the answer.
    server.enqueue(Server::Response::json(200, R"({"accessToken":"opaque","refreshToken":"r2","ignored":true})"));
    const TokenSet tokens = test::run(clientFor(server.baseURL()).refreshTokens(QStringLiteral("r1")));
    // 700000000 + 600 = 700000600, which holds only if the client asks the injected clock and not
    // the system's.
    QCOMPARE(tokens, (TokenSet { QStringLiteral("opaque"), QStringLiteral("r2"), fixedNow + 600 }));

    const Server::Request& request = server.requests().at(0);
    QCOMPARE(request.path, QByteArray("/api/auth/refresh"));
    QCOMPARE(bodyOf(request), (QJsonObject { { QStringLiteral("refreshToken"), QStringLiteral("r1") } }));
}

void AuthAPIClientTest::undecodableAnswers_data()
{
    // A 200 with an unusable body must surface as the DecodingError itself, without being turned
    // into an AuthError.
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodes");

    QTest::newRow("exchange without refreshToken")
        << true << R"({"user":)" + userJSON + R"(,"accessToken":"a"})" << false;
    // The name is missing too, but that is allowed, so the absent isVerified is what makes this
    // row fail.
    QTest::newRow("user without isVerified")
        << true
        << QByteArray(
               R"({"user":{"id":"u","email":"e","hasAppleId":false,"hasGoogleId":false},"accessToken":"a","refreshToken":"r"})")
        << false;
    QTest::newRow("user with null name")
        << true
        << QByteArray(
               R"({"user":{"id":"u","email":"e","name":null,"isVerified":false,"hasAppleId":false,"hasGoogleId":false},"accessToken":"a","refreshToken":"r"})")
        << true;
    QTest::newRow("refresh not JSON") << false << QByteArray("ok") << false;
    // The number 7 must not be converted to the string "7".
    QTest::newRow("refresh token as number") << false << QByteArray(R"({"accessToken":"a","refreshToken":7})") << false;
}

void AuthAPIClientTest::undecodableAnswers()
{
    QFETCH(bool, exchange);
    QFETCH(QByteArray, body);
    QFETCH(bool, decodes);

    Server server;
    server.enqueue(Server::Response::json(200, body));
    const AuthAPIClient client = clientFor(server.baseURL());
    auto call = [&]() -> QCoro::Task<void> {
        if (exchange) {
            // The row with the null name is the only exchange row that decodes, so a name found
            // here is wrong. Throwing turns that into a failure the check below reports.
            const auto [user, tokens] = co_await client.exchangeCode(QStringLiteral("c"), QStringLiteral("v"));
            if (user.name)
                throw std::runtime_error("a null name must decode as absent");
        } else {
            co_await client.refreshTokens(QStringLiteral("r"));
        }
    };
    const std::exception_ptr failure = test::failureOf(call());
    if (decodes) {
        QVERIFY(!failure);
        return;
    }
    // The empty DecodingError handler is the passing path; whatever else was thrown ends in QFAIL.
    try {
        std::rethrow_exception(failure);
    } catch (const DecodingError&) {
    } catch (...) {
        QFAIL("expected the decoder's error");
    }
}

void AuthAPIClientTest::fetchCurrentUserMap_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("server"); // "answers", "unreachable" or "silent"
    QTest::addColumn<QString>("errorDomain"); // empty: success
    QTest::addColumn<int>("urlCode");

    QTest::newRow("200 user") << 200 << userJSON << "answers"
                              << "" << 0;
    // Only 200 counts as success here, so even a complete user under 201 is refused. The rows with
    // the AuthError domain are all checked for the kind invalidResponse, which means 401 is not
    // set apart as rejected.
    QTest::newRow("201 user") << 201 << userJSON << "answers" << AuthError::domainName << 0;
    QTest::newRow("401") << 401 << QByteArray(R"({"error":"no"})") << "answers" << AuthError::domainName << 0;
    QTest::newRow("500") << 500 << QByteArray() << "answers" << AuthError::domainName << 0;
    QTest::newRow("200 without email") << 200 << QByteArray(R"({"id":"u"})") << "answers" << DecodingError::domainName
                                       << 0;
    // Status and body are fillers, since the request goes to another address than the scripted
    // server's.
    QTest::newRow("unreachable") << 200 << QByteArray() << "unreachable" << URLError::domainName
                                 << int(URLError::cannotConnectToHost);
    // The answer would succeed if it were sent, so the timeout alone decides this row.
    QTest::newRow("no answer within the timeout")
        << 200 << userJSON << "silent" << URLError::domainName << int(URLError::timedOut);
}

void AuthAPIClientTest::fetchCurrentUserMap()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, server);
    QFETCH(QString, errorDomain);
    QFETCH(int, urlCode);

    Server service;
    Server::Response response = Server::Response::json(status, body);
    // A held answer waits for release(), which this test does not call, so the 300 ms timeout is
    // what ends the call.
    response.hold = server == u"silent";
    service.enqueue(response);
    // The timeout is short only where it is meant to pass.
    const std::chrono::milliseconds timeout
        = server == u"silent" ? std::chrono::milliseconds(300) : AuthAPIClient::defaultRequestTimeout;
    const AuthAPIClient client
        = clientFor(server == u"unreachable" ? test::unreachableBaseURL() : service.baseURL(), timeout);
    // Kept outside the coroutine because the wrapping task returns nothing. It stays empty when
    // the call throws.
    std::optional<AccountUser> user;
    auto call = [&]() -> QCoro::Task<void> { user = co_await client.fetchCurrentUser(QStringLiteral("tok")); };
    const std::exception_ptr failure = test::failureOf(call());
    if (errorDomain.isEmpty()) {
        QVERIFY(!failure);
        // A null failure means the assignment in the lambda ran, so the optional holds a value
        // here.
        QCOMPARE(user->email, QStringLiteral("ada@example.org"));
        const Server::Request& request = service.requests().at(0);
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QByteArray("/api/auth/me"));
        QCOMPARE(request.header("authorization"), std::optional<QByteArray>("Bearer tok"));
        return;
    }
    // rethrow_exception needs a non-null pointer, so an unexpected success has to stop here.
    QVERIFY(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        QCOMPARE(error.domain(), errorDomain);
        // QCOMPARE leaves the function on a mismatch. The cast is therefore reached only once the
        // error's own domain has been found to be AuthError's.
        if (errorDomain == AuthError::domainName)
            QCOMPARE(int(static_cast<const AuthError&>(error).kind()), int(AuthError::Kind::invalidResponse));
        if (errorDomain == URLError::domainName)
            QCOMPARE(error.code(), urlCode);
    }
}

void AuthAPIClientTest::logoutIgnoresEveryOutcome()
{
    // Logout is awaited with no error expected, first for a status of 500 and then for a refused
    // connection.
    Server server;
    server.enqueue(Server::Response::json(500, R"({"error":"down"})"));
    test::run(clientFor(server.baseURL()).logout(QStringLiteral("r1"), QStringLiteral("a1")));
    const Server::Request& request = server.requests().at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/api/auth/logout"));
    // Logout sends both tokens: the access token in the header, the refresh token in the body.
    QCOMPARE(request.header("authorization"), std::optional<QByteArray>("Bearer a1"));
    QCOMPARE(request.header("content-type"), std::optional<QByteArray>("application/json"));
    QCOMPARE(bodyOf(request), (QJsonObject { { QStringLiteral("refreshToken"), QStringLiteral("r1") } }));

    // Nobody listening: still returns normally.
    test::run(clientFor(test::unreachableBaseURL()).logout(QStringLiteral("r1"), QStringLiteral("a1")));
}

void AuthAPIClientTest::endpointURLAppendsComponents_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root") << "https://api.example.org/"
                          << "https://api.example.org/api/auth/refresh";
    QTest::newRow("no slash") << "https://api.example.org"
                              << "https://api.example.org/api/auth/refresh";
    QTest::newRow("prefix") << "https://example.org/v1"
                            << "https://example.org/v1/api/auth/refresh";
    QTest::newRow("prefix with slash") << "https://example.org/v1/"
                                       << "https://example.org/v1/api/auth/refresh";
}

void AuthAPIClientTest::endpointURLAppendsComponents()
{
    QFETCH(QString, base);
    QFETCH(QString, expected);
    const AuthAPIClient client(QUrl(base), &sharedAPISession());
    QCOMPARE(
        client.endpointURL({ QStringLiteral("api"), QStringLiteral("auth"), QStringLiteral("refresh") }).toString(),
        expected);
}

void AuthAPIClientTest::userJSONLeavesAbsentNameOut()
{
    AccountUser user { QStringLiteral("u"), QStringLiteral("e@x.org"), std::nullopt, true, true, false };
    // An absent name leaves the key out entirely instead of writing null. The round trips below
    // show that both forms read back as the same user.
    QVERIFY(!user.toJson().contains(QStringLiteral("name")));
    QCOMPARE(AccountUser::fromJson(user.toJson()), user);
    user.name = QStringLiteral("N");
    QCOMPARE(AccountUser::fromJson(user.toJson()), user);
}

// Runs the tests under a QCoreApplication, which gives the network code an event loop without
// needing a display. The .moc include below is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(AuthAPIClientTest)
#include "tst_authapiclient.moc"
