/*
 * Checks how AuthSession keeps, refreshes and drops a token set, using a scripted server, a
 * settable clock and keyring backends that count or delay access. The usual path is to store a
 * set, build the session over it, move the clock, queue an answer and run a call. The tests then
 * compare what the server received, what the keyring holds and how often the session reported
 * itself invalid. Several go through SessionAuthTokenProvider, which translates the session's
 * errors for the speech client. The timing tests hold back an answer or a keyring read, change or
 * destroy the session meanwhile, and then release it.
 */
#include "AccountTestSupport.h"
#include "HeldSecretBackend.h"
#include "ScriptedHTTPServer.h"
#include "TaskRunner.h"

#include "account/AuthSession.h"
#include "account/SessionAuthTokenProvider.h"
#include "base/URLError.h"
#include "base/network/SharedAPISession.h"
#include "speech/SpeechServiceError.h"

#include <QTest>

#include <memory>
#include <set>

using namespace lectoria;
using Server = test::ScriptedHTTPServer;
using Unavailable = AuthSession::TokenUnavailable;

namespace {

// On the same scale as accessExpiresAt, so tests can add and subtract the two directly.
constexpr double start = 700000000;

// Both sets are good for an hour from start and differ in each string, so a comparison tells which
// of them survived.
const TokenSet oldTokens { QStringLiteral("old-access"), QStringLiteral("old-refresh"), start + 3600 };
const TokenSet otherTokens { QStringLiteral("other-access"), QStringLiteral("other-refresh"), start + 3600 };

// The default access token is not a JWT and so carries no expiry of its own; a test that needs a
// particular expiry passes one from makeJWT.
Server::Response refreshAnswer(const QString& access = QStringLiteral("new-access"))
{
    return Server::Response::json(200, R"({"accessToken":")" + access.toUtf8() + R"(","refreshToken":"new-refresh"})");
}

// A session over its own keyring item, a scripted server and a clock that moves when told.
struct SessionFixture {
    explicit SessionFixture(std::optional<TokenSet> stored = oldTokens)
    {
        // Has to happen before the session is built, because the session reads its stored set from
        // the keyring. Passing nullopt gives a session with nobody signed in.
        if (stored)
            item.store().save(*stored);
        // The save above is set-up, so the count restarts here and covers the session's own writes
        // only.
        backend.stores = 0;
        // Client and session get separate clocks that read the same `now`, so moving it affects
        // both at once. The clocks and the callback below capture `this`, which ties them to this
        // fixture's address.
        session = std::make_unique<AuthSession>(
            item.store(), AuthAPIClient(server.baseURL(), &sharedAPISession(), clock()), clock());
        session->setOnInvalidate([this] { ++invalidations; });
    }

    DateSource clock()
    {
        return [this] { return now; };
    }
    // Reads the keyring directly, past whatever the session holds in memory, so tests can check
    // the two separately.
    std::optional<TokenSet> keychain() const { return item.store().load(); }
    int refreshRequests() const
    {
        int count = 0;
        for (const Server::Request& request : server.requests())
            count += request.path == "/api/auth/refresh";
        return count;
    }

    // Members are destroyed from the bottom up: the session goes first, while the keyring item,
    // backend and server it works with still exist. The item keeps a pointer to the backend and
    // must therefore stay below it.
    Server server;
    test::RecordingSecretBackend backend;
    test::ScopedKeychainItem item { &backend };
    double now = start;
    int invalidations = 0;
    std::unique_ptr<AuthSession> session;
};

template <typename T> std::optional<Unavailable::Kind> unavailableKind(QCoro::Task<T>&& task)
{
    // Without a TokenUnavailable the result is nullopt, so a comparison with an expected kind
    // fails cleanly.
    const auto error = test::errorOf<Unavailable>(std::move(task));
    return error ? std::optional(error->kind()) : std::nullopt;
}

// Each value needs a case in perform() and a row in operationsEndWithTheirSession_data(). Without
// a case, perform() would fall through the switch and report a normal end.
enum class Operation { hasTokens, tokens, storeTokens, clearTokens, clearTokensOf, validAccessToken, forceRefresh };

// Runs `operation` to its end, noting whether it ended with a cancellation. `session` is used before
// the first suspension only.
QCoro::Task<void> perform(AuthSession* session, Operation operation, std::optional<bool>& cancelled)
{
    // `cancelled` has three states: empty while the operation is still waiting, true after a
    // CancellationError, false after any other end. No exception leaves this coroutine, and the
    // caller's optional has to outlive it.
    try {
        switch (operation) {
        case Operation::hasTokens:
            co_await session->hasTokens();
            break;
        case Operation::tokens:
            co_await session->tokens();
            break;
        case Operation::storeTokens:
            co_await session->storeTokens(otherTokens);
            break;
        case Operation::clearTokens:
            co_await session->clearTokens();
            break;
        case Operation::clearTokensOf:
            co_await session->clearTokensOf(1);
            break;
        case Operation::validAccessToken:
            co_await session->validAccessToken();
            break;
        case Operation::forceRefresh:
            co_await session->forceRefresh();
            break;
        }
        cancelled = false;
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (...) {
        cancelled = false;
    }
}

// Destroys the session as soon as its stored set has been read, before later waiters resume.
QCoro::Task<void> destroyWhenReady(std::unique_ptr<AuthSession>& session)
{
    // This wait has to begin before the operation under test does, so that it resumes first. The
    // pointer comes by reference so that the reset destroys the caller's session.
    co_await session->ready();
    session.reset();
}

} // namespace

// Lets Qt Test keep the enum in a data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class AuthSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void marginDecidesRefresh_data();
    void marginDecidesRefresh();
    void concurrentCallersShareOneRefresh();
    void refreshOutcomes_data();
    void refreshOutcomes();
    void signedOutSessionNeverAsks_data();
    void signedOutSessionNeverAsks();
    void forceRefreshRefreshesValidToken();
    void staleRefreshOutcomeIsDropped_data();
    void staleRefreshOutcomeIsDropped();
    void tokensSurviveANewSession();
    void operationsEndWithTheirSession_data();
    void operationsEndWithTheirSession();
};

void AuthSessionTest::marginDecidesRefresh_data()
{
    // The margin is 30 seconds, inclusive: with 30.001 s left the old token is still handed out,
    // with exactly 30 s it is refreshed.
    QTest::addColumn<double>("secondsLeft");
    QTest::addColumn<bool>("refreshes");
    QTest::newRow("31 s") << 31.0 << false;
    QTest::newRow("30.001 s") << 30.001 << false;
    QTest::newRow("30 s") << 30.0 << true;
    QTest::newRow("expired") << -5.0 << true;
}

void AuthSessionTest::marginDecidesRefresh()
{
    QFETCH(double, secondsLeft);
    QFETCH(bool, refreshes);
    SessionFixture fixture;
    // With 30 s left, for example, the clock reads 700003600 - 30 = 700003570.
    fixture.now = oldTokens.accessExpiresAt - secondsLeft;
    // Queued even for rows that expect no refresh: a needless one would then succeed and be caught
    // by the token and the request count.
    fixture.server.enqueue(refreshAnswer());

    const QString token = test::run(fixture.session->validAccessToken());
    QCOMPARE(token, refreshes ? QStringLiteral("new-access") : oldTokens.accessToken);
    QCOMPARE(fixture.refreshRequests(), refreshes ? 1 : 0);
    if (refreshes) {
        // The refresh spends the old refresh token, and the replacement has to reach the keyring
        // as well as memory.
        QCOMPARE(fixture.server.requests().at(0).body, QByteArray(R"({"refreshToken":"old-refresh"})"));
        QCOMPARE(fixture.keychain()->refreshToken, QStringLiteral("new-refresh"));
    }
}

void AuthSessionTest::concurrentCallersShareOneRefresh()
{
    SessionFixture fixture;
    fixture.now = oldTokens.accessExpiresAt + 1;
    // makeJWT takes Unix seconds, hence the offset. The new token expires at start + 7200 while
    // the clock stands at start + 3601, so it is still good for callers that look at it after the
    // refresh.
    Server::Response held = refreshAnswer(test::makeJWT(start + referenceDateUnixOffset + 7200));
    // Holding the answer keeps the refresh open until all five callers have asked.
    held.hold = true;
    fixture.server.enqueue(held);

    SessionAuthTokenProvider provider(fixture.session.get());
    std::vector<QCoro::Task<std::optional<QString>>> callers;
    // QCoro tasks start running when they are created, so all five calls are under way before any
    // of them is awaited.
    for (int i = 0; i < 5; ++i)
        callers.push_back(provider.accessToken());
    // Runs the event loop until the request has arrived; releasing earlier would leave nothing
    // held.
    QTRY_COMPARE(fixture.server.heldCount(), 1);
    fixture.server.release();

    std::set<QString> tokens;
    // Equal tokens collapse into one entry, so a size of one means all callers received the same
    // token.
    for (auto& caller : callers)
        tokens.insert(*test::run(std::move(caller)));
    QCOMPARE(tokens.size(), size_t(1));
    QCOMPARE(*tokens.begin(), test::makeJWT(start + referenceDateUnixOffset + 7200));
    QCOMPARE(fixture.refreshRequests(), 1);
    // One refresh must also mean one keyring write, not one per caller.
    QCOMPARE(fixture.backend.stores.load(), 1);
    QCOMPARE(fixture.keychain()->accessExpiresAt, start + 7200);
}

// What a failed or refused refresh leaves behind, and what the speech client is told.
void AuthSessionTest::refreshOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("endsSession");

    // 400, 401 and 403 mean the refresh token was refused, which ends the session. The remaining
    // rows say nothing about the token, so it is kept for another attempt.
    QTest::newRow("401") << 401 << QByteArray(R"({"error":"revoked"})") << true << true;
    QTest::newRow("400") << 400 << QByteArray() << true << true;
    QTest::newRow("403") << 403 << QByteArray() << true << true;
    QTest::newRow("500") << 500 << QByteArray(R"({"error":"down"})") << true << false;
    QTest::newRow("200 unreadable") << 200 << QByteArray("{") << true << false;
    QTest::newRow("unreachable") << 200 << QByteArray() << false << false;
}

void AuthSessionTest::refreshOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answer);
    QFETCH(bool, endsSession);

    SessionFixture fixture;
    // No seconds are left, which is inside the margin, so asking for a token leads to a refresh.
    fixture.now = oldTokens.accessExpiresAt;
    Server::Response response = Server::Response::json(status, body);
    response.closeWithoutAnswer = !answer;
    fixture.server.enqueue(response);
    fixture.server.enqueue(response); // Qt resends once after a dropped connection

    SessionAuthTokenProvider provider(fixture.session.get());
    // Two separate calls, each checked for one error type: the first for a speech error, the
    // second for a URLError. A call that fails with the other type yields nullopt.
    const auto speechError = test::errorOf<SpeechServiceError>(provider.accessToken());
    const auto urlError = test::errorOf<URLError>(provider.accessToken());
    // Taken now because the forceRefresh() further down may add requests of its own.
    const int requestsAfterTwoCalls = fixture.refreshRequests();

    if (endsSession) {
        QCOMPARE(speechError, SpeechServiceError::signInRequired());
        QCOMPARE(urlError, std::nullopt);
        QCOMPARE(requestsAfterTwoCalls, 1); // the second call finds nobody signed in
        // Two failed calls, but the session ends once and is reported once.
        QCOMPARE(fixture.invalidations, 1);
        QVERIFY(!test::run(fixture.session->hasTokens()));
        QCOMPARE(fixture.keychain(), std::nullopt);
    } else {
        QCOMPARE(speechError, std::nullopt);
        QVERIFY(urlError);
        // The provider gives the speech client this same code for a 500, an unreadable answer and
        // a dropped connection alike.
        QCOMPARE(urlError->code(), int(URLError::cannotConnectToHost));
        QVERIFY(requestsAfterTwoCalls >= 2); // each call tries again
        QCOMPARE(fixture.invalidations, 0);
        QCOMPARE(test::run(fixture.session->tokens()), oldTokens);
        QCOMPARE(fixture.keychain(), oldTokens);
        // Asked directly, the session names its own reason; the URLError above is the provider's
        // translation.
        QCOMPARE(unavailableKind(fixture.session->forceRefresh()), Unavailable::Kind::refreshFailed);
    }
}

void AuthSessionTest::signedOutSessionNeverAsks_data()
{
    QTest::addColumn<QByteArray>("stored"); // empty: no item
    QTest::newRow("no item") << QByteArray();
    // The expiry is missing, so the item does not decode as a token set and counts as nobody
    // signed in.
    QTest::newRow("unreadable item") << QByteArray(R"({"accessToken":"a","refreshToken":"r"})");
}

void AuthSessionTest::signedOutSessionNeverAsks()
{
    QFETCH(QByteArray, stored);
    test::ScopedKeychainItem item;
    // Written straight to the backend, because save() takes a complete TokenSet and could not
    // produce such an item.
    if (!stored.isEmpty())
        QVERIFY(LibsecretBackend::shared().store(item.store().service(), item.store().account(), stored));
    Server server;
    AuthSession session(item.store(), AuthAPIClient(server.baseURL(), &sharedAPISession()), referenceDateNow);

    QVERIFY(!test::run(session.hasTokens()));
    SessionAuthTokenProvider provider(&session);
    QCOMPARE(test::errorOf<SpeechServiceError>(provider.accessToken()), SpeechServiceError::signInRequired());
    QCOMPARE(test::errorOf<SpeechServiceError>(provider.refreshedAccessToken()), SpeechServiceError::signInRequired());
    QCOMPARE(unavailableKind(session.validAccessToken()), Unavailable::Kind::signedOut);
    // With no refresh token there is nothing to send, so even the forced refresh must stay off the
    // network.
    QCOMPARE(server.requestCount(), 0);
}

void AuthSessionTest::forceRefreshRefreshesValidToken()
{
    SessionFixture fixture;
    // The clock is at start and the stored token has 3600 s left, far outside the margin, so only
    // the forced call explains a refresh.
    fixture.server.enqueue(refreshAnswer());
    SessionAuthTokenProvider provider(fixture.session.get());
    QCOMPARE(test::run(provider.refreshedAccessToken()), std::optional<QString>(QStringLiteral("new-access")));
    QCOMPARE(fixture.refreshRequests(), 1);
    // The new token is not a JWT and so lasts 600 s from now, which is beyond the margin. This
    // call is answered from memory and needs no second answer in the queue.
    QCOMPARE(test::run(fixture.session->validAccessToken()), QStringLiteral("new-access"));
}

// A refresh that ends after a sign-out, or after a sign-out and a new sign-in, must neither write
// the old session's tokens back, nor delete the new ones, nor report the new session expired.
void AuthSessionTest::staleRefreshOutcomeIsDropped_data()
{
    QTest::addColumn<bool>("signInAgain");
    QTest::addColumn<int>("status");
    QTest::newRow("sign-out, refreshed") << false << 200;
    QTest::newRow("sign-out, rejected") << false << 401;
    QTest::newRow("new sign-in, refreshed") << true << 200;
    QTest::newRow("new sign-in, rejected") << true << 401;
}

void AuthSessionTest::staleRefreshOutcomeIsDropped()
{
    QFETCH(bool, signInAgain);
    QFETCH(int, status);
    SessionFixture fixture;
    Server::Response held = status == 200 ? refreshAnswer() : Server::Response::json(status, R"({"error":"revoked"})");
    held.hold = true;
    fixture.server.enqueue(held);

    // The task runs up to its first wait as soon as it is created, so the request goes out
    // although the result is collected only at the end.
    auto refresh = fixture.session->forceRefresh();
    QTRY_COMPARE(fixture.server.heldCount(), 1);
    // Happens while the refresh is still waiting for the held answer, which makes its outcome
    // stale.
    test::run(fixture.session->clearTokens());
    if (signInAgain)
        test::run(fixture.session->storeTokens(otherTokens));
    // Counted after the sign-out and the new sign-in have done their own writes, so any later
    // change can only come from the stale outcome.
    const int storesBefore = fixture.backend.stores;
    const int clearsBefore = fixture.backend.clears;
    fixture.server.release();

    if (signInAgain) {
        // The waiting caller receives the token of the session now signed in, whether its own
        // refresh succeeded or was refused.
        QCOMPARE(test::run(std::move(refresh)), otherTokens.accessToken);
        QCOMPARE(test::run(fixture.session->tokens()), otherTokens);
        QCOMPARE(fixture.keychain(), otherTokens);
    } else {
        // The reason is signedOut and not refreshFailed, even when the server answered 200.
        QCOMPARE(unavailableKind(std::move(refresh)), Unavailable::Kind::signedOut);
        QVERIFY(!test::run(fixture.session->hasTokens()));
        QCOMPARE(fixture.keychain(), std::nullopt);
    }
    QCOMPARE(fixture.backend.stores.load(), storesBefore);
    QCOMPARE(fixture.backend.clears.load(), clearsBefore);
    // A 401 for the old refresh token must not be reported against the present state, and a
    // deliberate sign-out is not an invalidation either.
    QCOMPARE(fixture.invalidations, 0);
}

void AuthSessionTest::tokensSurviveANewSession()
{
    SessionFixture fixture(std::nullopt);
    QVERIFY(!test::run(fixture.session->hasTokens()));
    test::run(fixture.session->storeTokens(otherTokens));
    // The first session is gone before the second is built, so the set can only reach it through
    // the keyring.
    fixture.session.reset();

    AuthSession relaunched(
        fixture.item.store(), AuthAPIClient(fixture.server.baseURL(), &sharedAPISession()), fixture.clock());
    QCOMPARE(test::run(relaunched.tokens()), otherTokens);
    test::run(relaunched.clearTokens());
    QCOMPARE(fixture.keychain(), std::nullopt);
}

// An operation waiting for the stored set when its session is destroyed (the application torn down
// during start-up) ends with a cancellation: it neither resumes on the destroyed session nor waits
// for ever.
void AuthSessionTest::operationsEndWithTheirSession_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("whenTheSetArrives"); // else right after construction
    // Seven operations at two moments each give fourteen rows.
    const std::pair<const char*, Operation> operations[] = { { "hasTokens", Operation::hasTokens },
        { "tokens", Operation::tokens }, { "storeTokens", Operation::storeTokens },
        { "clearTokens", Operation::clearTokens }, { "clearTokensOf", Operation::clearTokensOf },
        { "validAccessToken", Operation::validAccessToken }, { "forceRefresh", Operation::forceRefresh } };
    for (const auto& [name, operation] : operations) {
        QTest::addRow("%s, right after construction", name) << operation << false;
        QTest::addRow("%s, when the set arrives", name) << operation << true;
    }
}

void AuthSessionTest::operationsEndWithTheirSession()
{
    QFETCH(Operation, operation);
    QFETCH(bool, whenTheSetArrives);
    // Reads from this backend wait for release(), which keeps the new session in its start-up
    // state. It is declared before the session so that it outlives it.
    test::HeldSecretBackend keyring;
    const KeychainTokenStore store(QStringLiteral("app.lectoria.tests"), QStringLiteral("auth.session"), &keyring);
    store.save(oldTokens);
    Server server;
    auto session = std::make_unique<AuthSession>(
        store, AuthAPIClient(server.baseURL(), &sharedAPISession()), [] { return start; });
    // Declared out here so the task stays alive until the test ends; it remains empty in the other
    // rows.
    QCoro::Task<void> destroying;
    if (whenTheSetArrives)
        destroying = destroyWhenReady(session);
    std::optional<bool> cancelled;
    QCoro::Task<void> performing = perform(session.get(), operation, cancelled);
    // Still empty, so the operation has started and is waiting for the stored set, as the case
    // requires.
    QVERIFY(!cancelled);
    if (!whenTheSetArrives)
        session.reset();
    // In one half of the rows the session is already gone when the read completes; in the other,
    // this is what lets destroyWhenReady() continue and destroy it.
    keyring.release();

    // The waiter resumes through the event loop, so the result is polled for. An operation that
    // waited for ever would fail here by timeout.
    QTRY_VERIFY(cancelled.has_value());
    QVERIFY(*cancelled);
    QVERIFY(!session);
    QTRY_COMPARE(keyring.reads(), 1);
    // Even validAccessToken and forceRefresh must end without having sent a refresh.
    QCOMPARE(server.requestCount(), 0);
}

QTEST_GUILESS_MAIN(AuthSessionTest)
#include "tst_authsession.moc"
