/*
 * Tests AccountManager against a scripted HTTP server, a keyring item of its own and a recording
 * URL opener. ManagerFixture ties these together: a test changes its fields, the manager reads the
 * time through options.now, and answer() looks at the other fields when a request arrives, so a
 * change between two steps takes effect at once. Most sign-in tests begin a browser sign-in, take
 * the state from the opened URL, complete it, and then check the user, the error message, the
 * stored tokens or the requested paths.
 */
#include "AccountTestSupport.h"
#include "RecordingURLOpener.h"
#include "ScriptedHTTPServer.h"
#include "TaskRunner.h"

#include "account/AccountManager.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QTest>

#include <memory>

using namespace lectoria;
using Server = test::ScriptedHTTPServer;

namespace {

// Seconds on the manager's clock, not Unix time; accessToken() adds referenceDateUnixOffset
// because the `exp` of a JWT counts from 1970.
constexpr double start = 700000000;
const QString expiredLink = QStringLiteral("That sign-in link has expired. Choose Sign in to try again.");
const QString sessionExpired = QStringLiteral("Your session expired. Please sign in again.");

// The id is inserted without JSON escaping, so it must not contain quotes or backslashes.
QByteArray userJSON(const QString& id)
{
    return R"({"id":")" + id.toUtf8()
        + R"(","email":"ada@example.org","name":null,"isVerified":true,"hasAppleId":false,"hasGoogleId":false})";
}

// A manager over its own keyring item and a scripted service that answers by path.
struct ManagerFixture {
    explicit ManagerFixture(std::optional<TokenSet> stored = std::nullopt)
    {
        // Saved before the manager exists, as if an earlier run had left the tokens behind.
        if (stored)
            item.store().save(*stored);
        // This handler and the clock below capture `this`, so the fixture has to stay at the
        // address where it was built.
        server.setHandler([this](const Server::Request& request) { return answer(request); });
        AccountManager::Options options;
        // The address carries a query of its own so that signInPageQuery() can check that it does
        // not reach the opened page.
        options.signInPageURL = QUrl(QStringLiteral("https://lectoria.example/desktop?from=settings"));
        options.webDomain = QStringLiteral("lectoria.example");
        options.now = [this] { return now; };
        options.tokenStore = item.store();
        manager = std::make_unique<AccountManager>(server.baseURL(), opener, options);
    }

    Server::Response answer(const Server::Request& request)
    {
        // Comes before everything else, so a dropped request does not count as an exchange.
        if (!reachable) {
            Server::Response dropped;
            dropped.closeWithoutAnswer = true;
            return dropped;
        }
        if (request.path == "/api/auth/desktop/exchange") {
            // Counted even when a scripted answer follows, so failed exchanges use up numbers:
            // after two failures, the next success returns user-3 and refresh-3.
            ++exchanges;
            if (exchangeAnswer)
                return *exchangeAnswer;
            const QString n = QString::number(exchanges);
            return Server::Response::json(200,
                R"({"user":)" + userJSON(QStringLiteral("user-") + n) + R"(,"accessToken":")"
                    + accessToken(exchanges).toUtf8() + R"(","refreshToken":"refresh-)" + n.toUtf8() + R"("})");
        }
        if (request.path == "/api/auth/me")
            return Server::Response::json(200, userJSON(QStringLiteral("me")));
        if (request.path == "/api/auth/refresh")
            return refreshAnswer;
        // Holds only as many logouts as the test asked for; later ones fall through to the plain
        // 200 below.
        if (request.path == "/api/auth/logout" && heldLogouts > 0) {
            --heldLogouts;
            Server::Response held = Server::Response::json(200, "{}");
            held.hold = true;
            return held;
        }
        return Server::Response::json(200, "{}");
    }

    // The access token of the n-th exchange, valid for an hour after the fixture's start.
    static QString accessToken(int n)
    {
        // The number goes into the subject, so tokens of different exchanges differ although they
        // share one expiry.
        return test::makeJWT(start + referenceDateUnixOffset + 3600, QStringLiteral("access-%1").arg(n));
    }
    // Needs at least one opened page, as last() must not be called on an empty list.
    QString pendingState() const { return QUrlQuery(opener.opened.last()).queryItemValue(QStringLiteral("state")); }
    bool complete(const QString& code, const std::optional<QString>& state)
    {
        // Waits for the result. A test that needs the exchange to stay in flight calls the manager
        // directly instead.
        return test::run(manager->completeBrowserSignIn(code, state));
    }
    QStringList paths() const
    {
        QStringList paths;
        for (const Server::Request& request : server.requests())
            paths.append(QString::fromLatin1(request.path));
        return paths;
    }

    Server server;
    test::ScopedKeychainItem item;
    test::RecordingURLOpener opener;
    double now = start;
    bool reachable = true;
    int exchanges = 0;
    int heldLogouts = 0; // logout requests answered only by `server.release()`
    std::optional<Server::Response> exchangeAnswer;
    // Refreshing is rejected by default, so letting the access token expire is enough to test the
    // end of a session.
    Server::Response refreshAnswer = Server::Response::json(401, R"({"error":"revoked"})");
    // Declared last and therefore destroyed first, while the server, the opener and the clock it
    // uses still exist.
    std::unique_ptr<AccountManager> manager;
};

// The expiry is 3600 s after the fixture's start, so `now += 3600` is exactly enough to make the
// manager refresh.
const TokenSet storedTokens { QStringLiteral("stored-access"), QStringLiteral("stored-refresh"), start + 3600 };

} // namespace

// Qt Test calls each slot ending in _data first, then runs the slot of the same name once for
// every row, with a new fixture each time.
class AccountManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pkceValues();
    void signInPageQuery_data();
    void signInPageQuery();
    void callbackAcceptance_data();
    void callbackAcceptance();
    void signInStoresTokensAndAllowsShortReplay();
    void expiredOldSessionDoesNotEndTheNewOne();
    void failedExchangeKeepsThePendingSignIn_data();
    void failedExchangeKeepsThePendingSignIn();
    void duplicateCallbackDuringExchangeIsIgnored();
    void reopenAndCancel();
    void restoreSession_data();
    void restoreSession();
    void signOutWithoutNetwork();
    void signInDuringSlowSignOutStays();
    void secretsStayOutOfLogsAndMessages();
    void displayName_data();
    void displayName();
};

void AccountManagerTest::pkceValues()
{
    // The S256 example of RFC 7636, appendix B.
    QCOMPARE(pkceCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
        QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // 43 characters is what 32 bytes take in base64url without padding: 256 bits at 6 per
    // character, rounded up. It is also the shortest code verifier that PKCE allows.
    const QRegularExpression base64URL(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    QSet<QString> tokens;
    for (int i = 0; i < 20; ++i) {
        const QString token = makeRandomToken();
        QVERIFY2(base64URL.match(token).hasMatch(), qPrintable(token));
        tokens.insert(token);
    }
    // The set drops duplicates, so a size of 20 means that no token was repeated.
    QCOMPARE(tokens.size(), 20);
}

void AccountManagerTest::signInPageQuery_data()
{
    QTest::addColumn<BrowserSignInMode>("mode");
    QTest::addColumn<QStringList>("keys");
    // Compared as a list, so the order of the query items matters too; `mode` comes last.
    const QStringList base { "state", "code_challenge", "code_challenge_method" };
    QTest::newRow("sign in") << BrowserSignInMode::signIn << base;
    QTest::newRow("create account") << BrowserSignInMode::createAccount << (base + QStringList { "mode" });
}

void AccountManagerTest::signInPageQuery()
{
    QFETCH(BrowserSignInMode, mode);
    QFETCH(QStringList, keys);
    ManagerFixture fixture;
    fixture.manager->beginBrowserSignIn(mode);

    QCOMPARE(fixture.opener.opened.size(), 1);
    const QUrl url = fixture.opener.opened.first();
    QCOMPARE(url.toString(QUrl::RemoveQuery), QStringLiteral("https://lectoria.example/desktop"));
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    QStringList sentKeys;
    for (const auto& item : items)
        sentKeys.append(item.first);
    // Has to precede the indexed checks: it proves that the items exist and which one stands at
    // which index. It would also fail if `from=settings` were still in the query.
    QCOMPARE(sentKeys, keys);
    QCOMPARE(items.at(0).second.size(), 43);
    // The challenge is a SHA-256 digest, 32 bytes, and so has the same 43 characters as the state.
    QCOMPARE(items.at(1).second.size(), 43);
    QCOMPARE(items.at(2).second, QStringLiteral("S256"));
    if (mode == BrowserSignInMode::createAccount)
        QCOMPARE(items.at(3).second, QStringLiteral("signup"));
    QVERIFY(fixture.manager->isAwaitingBrowserSignIn());
}

void AccountManagerTest::callbackAcceptance_data()
{
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QString>("stateEdit"); // same, offByOne, missing, noPending
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("accepted");

    // These two rows fix the limit: a pending sign-in is good for less than 1800 s, and exactly
    // 1800 s is too late.
    QTest::newRow("1799 s") << 1799.0 << "same" << false << true;
    QTest::newRow("1800 s") << 1800.0 << "same" << false << false;
    QTest::newRow("1801 s, signed in") << 1801.0 << "same" << true << false;
    QTest::newRow("state off by one") << 10.0 << "offByOne" << false << false;
    QTest::newRow("state off by one, signed in") << 10.0 << "offByOne" << true << false;
    QTest::newRow("no state") << 10.0 << "missing" << false << false;
    QTest::newRow("no pending sign-in") << 10.0 << "noPending" << false << false;
}

void AccountManagerTest::callbackAcceptance()
{
    QFETCH(double, elapsed);
    QFETCH(QString, stateEdit);
    QFETCH(bool, signedIn);
    QFETCH(bool, accepted);

    ManagerFixture fixture(signedIn ? std::optional(storedTokens) : std::nullopt);
    test::run(fixture.manager->restoreSession());
    QCOMPARE(fixture.manager->isSignedIn(), signedIn);
    fixture.manager->beginBrowserSignIn(BrowserSignInMode::signIn);
    std::optional<QString> state = fixture.pendingState();
    // Replaces only the last character, by A or, if it already is A, by B. The edited state thus
    // always differs while keeping its length. In the noPending case the state stays correct, so
    // the refusal comes from the cancelled sign-in alone.
    if (stateEdit == "offByOne")
        state->back() = state->back() == u'A' ? u'B' : u'A';
    else if (stateEdit == "missing")
        state.reset();
    else if (stateEdit == "noPending")
        fixture.manager->cancelBrowserSignIn();
    // Moved only after the session was restored. The longest wait, 1801 s, is below the 3600 s of
    // the stored tokens, so the signed-in rows stay signed in.
    fixture.now += elapsed;
    // Drops the requests of restoreSession(), so that the count below covers the callback alone.
    fixture.server.clearRequests();

    QCOMPARE(fixture.complete(QStringLiteral("code"), state), accepted);
    QCOMPARE(fixture.exchanges, accepted ? 1 : 0);
    if (accepted) {
        QCOMPARE(fixture.manager->lastError(), std::nullopt);
        return;
    }
    // A refused callback is turned away locally, before the service hears of it.
    QCOMPARE(fixture.server.requestCount(), 0);
    // Someone already signed in is not told about an expired link, because the session still
    // works.
    QCOMPARE(fixture.manager->lastError(), signedIn ? std::nullopt : std::optional(expiredLink));
    // A refusal does not end the pending sign-in, not even one for being too late; only the
    // cancelled case is no longer waiting.
    QCOMPARE(fixture.manager->isAwaitingBrowserSignIn(), stateEdit != "noPending");
    QCOMPARE(fixture.manager->isSignedIn(), signedIn);
}

void AccountManagerTest::signInStoresTokensAndAllowsShortReplay()
{
    ManagerFixture fixture;
    test::run(fixture.manager->restoreSession());
    fixture.manager->beginBrowserSignIn(BrowserSignInMode::signIn);
    const QString state = fixture.pendingState();
    const QString challenge = QUrlQuery(fixture.opener.opened.last()).queryItemValue(QStringLiteral("code_challenge"));

    fixture.now += 100;
    QVERIFY(fixture.complete(QStringLiteral("code-1"), state));
    const QJsonObject body = QJsonDocument::fromJson(fixture.server.requests().last().body).object();
    QCOMPARE(body.value(QStringLiteral("code")).toString(), QStringLiteral("code-1"));
    // The verifier sent with the code must hash to the challenge that the opened page carried,
    // which ties the exchange to this sign-in.
    QCOMPARE(pkceCodeChallenge(body.value(QStringLiteral("codeVerifier")).toString()), challenge);
    QCOMPARE(fixture.manager->user()->id, QStringLiteral("user-1"));
    QVERIFY(fixture.manager->isSignedIn());
    QVERIFY(!fixture.manager->isAwaitingBrowserSignIn());
    QVERIFY(!fixture.manager->isWorking());
    QCOMPARE(fixture.item.store().load()->refreshToken, QStringLiteral("refresh-1"));

    // The same callback within ten minutes is accepted again; the old account is logged out
    // before the new tokens are kept.
    fixture.now += 599;
    fixture.server.clearRequests();
    QVERIFY(fixture.complete(QStringLiteral("code-2"), state));
    // The order matters: the old session is logged out only after the exchange has succeeded, so a
    // failed replay would not cost the user the account in use.
    QCOMPARE(fixture.paths(), (QStringList { "/api/auth/desktop/exchange", "/api/auth/logout" }));
    const Server::Request& logout = fixture.server.requests().at(1);
    // The logout has to carry the first account's tokens, not the ones just received.
    QCOMPARE(
        logout.header("authorization"), std::optional<QByteArray>("Bearer " + ManagerFixture::accessToken(1).toUtf8()));
    QCOMPARE(logout.body, QByteArray(R"({"refreshToken":"refresh-1"})"));
    QCOMPARE(fixture.manager->user()->id, QStringLiteral("user-2"));
    QCOMPARE(fixture.item.store().load()->refreshToken, QStringLiteral("refresh-2"));

    // The pending sign-in still ends 700 s after the first success at the latest.
    fixture.now = start + 100 + 600;
    QVERIFY(!fixture.complete(QStringLiteral("code-3"), state));
    QCOMPARE(fixture.exchanges, 2);
    QCOMPARE(fixture.manager->lastError(), std::nullopt); // signed in: no message
}

// Signing in over a session whose refresh the service rejects: the rejection is reported on a later
// turn of the event loop, after the new tokens are in place, and must not end the new session.
void AccountManagerTest::expiredOldSessionDoesNotEndTheNewOne()
{
    ManagerFixture fixture(storedTokens);
    test::run(fixture.manager->restoreSession());
    // The stored access token expires now, so logging out the old session needs a refresh first,
    // which the fixture answers with 401. That is why the paths below show a refresh and no
    // logout.
    fixture.now += 3600;
    fixture.manager->beginBrowserSignIn(BrowserSignInMode::signIn);
    fixture.server.clearRequests();
    QVERIFY(fixture.complete(QStringLiteral("code"), fixture.pendingState()));
    QCOMPARE(fixture.paths(), (QStringList { "/api/auth/desktop/exchange", "/api/auth/refresh" }));
    // Delivers the delayed rejection before the checks. Without these two calls the test could
    // pass simply because the rejection had not arrived yet.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    QVERIFY(fixture.manager->isSignedIn());
    QCOMPARE(fixture.manager->user()->id, QStringLiteral("user-1"));
    QCOMPARE(fixture.manager->lastError(), std::nullopt);
    QCOMPARE(fixture.item.store().load()->refreshToken, QStringLiteral("refresh-1"));
}

void AccountManagerTest::failedExchangeKeepsThePendingSignIn_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("message"); // a prefix of lastError

    // The cases differ in where the message comes from: the service's own `error` text, the status
    // code when the body is not JSON, a fixed text when the connection drops, and a decoding error
    // when a 200 lacks the expected fields.
    QTest::newRow("refused") << 400 << QByteArray(R"({"error":"That code was already used."})") << true
                             << "That code was already used.";
    QTest::newRow("server") << 502 << QByteArray("Bad gateway") << true << "Request failed (502)";
    // The status and body are not used here, because the server closes the connection without an
    // answer.
    QTest::newRow("offline") << 200 << QByteArray() << false << "Network error. Check your connection and try again.";
    QTest::newRow("unreadable") << 200 << QByteArray(R"({"user":{}})") << true
                                << "The data couldn’t be read because it isn’t in the correct format.";
}

void AccountManagerTest::failedExchangeKeepsThePendingSignIn()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, reachable);
    QFETCH(QString, message);

    ManagerFixture fixture;
    fixture.manager->beginBrowserSignIn(BrowserSignInMode::signIn);
    const QString state = fixture.pendingState();
    fixture.exchangeAnswer = Server::Response::json(status, body);
    fixture.reachable = reachable;

    QVERIFY(!fixture.complete(QStringLiteral("code"), state));
    QVERIFY2(fixture.manager->lastError()->startsWith(message), qPrintable(*fixture.manager->lastError()));
    QVERIFY(!fixture.manager->isWorking());
    QVERIFY(fixture.manager->isAwaitingBrowserSignIn());
    QVERIFY(!fixture.manager->isSignedIn());

    // Back to the default success. The same state must work again, since the failure left the
    // sign-in pending.
    fixture.exchangeAnswer.reset();
    fixture.reachable = true;
    QVERIFY(fixture.complete(QStringLiteral("code"), state));
    QCOMPARE(fixture.manager->lastError(), std::nullopt);
}

void AccountManagerTest::duplicateCallbackDuringExchangeIsIgnored()
{
    ManagerFixture fixture;
    fixture.manager->beginBrowserSignIn(BrowserSignInMode::signIn);
    const QString state = fixture.pendingState();
    // Calls answer() directly to get an ordinary success to hold. That call counts as an exchange,
    // so the counter is reset before the real request.
    Server::Response held = fixture.answer({ "POST", "/api/auth/desktop/exchange", {}, {} });
    fixture.exchanges = 0;
    held.hold = true;
    fixture.exchangeAnswer = held;

    // Kept as a task and not waited for, so that the second callback arrives while the first is
    // still in flight.
    auto first = fixture.manager->completeBrowserSignIn(QStringLiteral("code"), state);
    // Runs the event loop until the request has reached the server; only then is the exchange
    // certain to be under way.
    QTRY_COMPARE(fixture.server.heldCount(), 1);
    QVERIFY(fixture.manager->isWorking());
    // The duplicate returns false at once, without an error message and, as the final count of 1
    // shows, without a request of its own.
    QVERIFY(!fixture.complete(QStringLiteral("code"), state));
    QCOMPARE(fixture.manager->lastError(), std::nullopt);
    fixture.server.release();
    QVERIFY(test::run(std::move(first)));
    QCOMPARE(fixture.exchanges, 1);
    QVERIFY(fixture.manager->isSignedIn());
}

void AccountManagerTest::reopenAndCancel()
{
    ManagerFixture fixture;
    fixture.manager->reopenBrowserSignIn(); // nothing pending: nothing opens
    QCOMPARE(fixture.opener.opened.size(), 0);

    fixture.manager->beginBrowserSignIn(BrowserSignInMode::createAccount);
    // One second before the limit, reopening shows the same page with the same state.
    fixture.now += 1799;
    fixture.manager->reopenBrowserSignIn();
    QCOMPARE(fixture.opener.opened.size(), 2);
    QCOMPARE(fixture.opener.opened.at(1), fixture.opener.opened.at(0));

    // Now 1800 s have passed, so reopening starts a new sign-in with a new state but keeps the
    // mode: the page still asks for a new account.
    fixture.now += 1;
    fixture.manager->reopenBrowserSignIn();
    QCOMPARE(fixture.opener.opened.size(), 3);
    const QUrlQuery renewed(fixture.opener.opened.at(2));
    QVERIFY(renewed.queryItemValue(QStringLiteral("state"))
        != QUrlQuery(fixture.opener.opened.at(0)).queryItemValue(QStringLiteral("state")));
    QCOMPARE(renewed.queryItemValue(QStringLiteral("mode")), QStringLiteral("signup"));
    // 1799 s into the renewed sign-in its state would still be accepted, so the refusal below can
    // only come from the cancellation.
    fixture.now += 1799;
    const QString state = fixture.pendingState();

    fixture.manager->cancelBrowserSignIn();
    QVERIFY(!fixture.manager->isAwaitingBrowserSignIn());
    QVERIFY(!fixture.complete(QStringLiteral("code"), state));
    QCOMPARE(fixture.exchanges, 0);
}

void AccountManagerTest::restoreSession_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("hasUser");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("nothing stored") << false << 0.0 << true << false << false << QStringList();
    QTest::newRow("valid tokens") << true << 0.0 << true << true << true << QStringList { "/api/auth/me" };
    // An unreachable service is no rejection: the tokens stay and the user counts as signed in,
    // only without user details.
    QTest::newRow("offline") << true << 0.0 << false << true << false << QStringList();
    // After 3600 s the access token has expired, and the refused refresh ends the session before
    // the user is ever requested.
    QTest::newRow("refresh rejected") << true << 3600.0 << true << false << false
                                      << QStringList { "/api/auth/refresh" };
}

void AccountManagerTest::restoreSession()
{
    QFETCH(bool, stored);
    QFETCH(double, elapsed);
    QFETCH(bool, reachable);
    QFETCH(bool, signedIn);
    QFETCH(bool, hasUser);
    QFETCH(QStringList, paths);

    ManagerFixture fixture(stored ? std::optional(storedTokens) : std::nullopt);
    fixture.now += elapsed;
    fixture.reachable = reachable;
    QVERIFY(!fixture.manager->hasCheckedSession());
    test::run(fixture.manager->restoreSession());

    QVERIFY(fixture.manager->hasCheckedSession());
    // Retried because the rejection of a refresh may be reported on a later turn of the event loop
    // than the one that ends restoreSession().
    QTRY_COMPARE(fixture.manager->isSignedIn(), signedIn);
    QCOMPARE(fixture.manager->user().has_value(), hasUser);
    // While unreachable, requests may still get to the server before being dropped, so the paths
    // are compared only in the other rows.
    if (reachable)
        QCOMPARE(fixture.paths(), paths);
    // Tokens were there and the session is gone: the one case that owes the user an explanation.
    // Having nothing stored is not an error.
    const bool rejected = stored && !signedIn;
    QCOMPARE(fixture.manager->lastError(), rejected ? std::optional(sessionExpired) : std::nullopt);
    QCOMPARE(fixture.item.store().load().has_value(), signedIn);
}

void AccountManagerTest::signOutWithoutNetwork()
{
    ManagerFixture fixture(storedTokens);
    test::run(fixture.manager->restoreSession());
    QVERIFY(fixture.manager->user());
    // Cut off only after the user was loaded, so it is the logout request that fails. The local
    // sign-out must complete all the same and show no error.
    fixture.reachable = false;
    test::run(fixture.manager->signOut());
    QVERIFY(!fixture.manager->isSignedIn());
    QCOMPARE(fixture.manager->user(), std::nullopt);
    QCOMPARE(fixture.manager->lastError(), std::nullopt);
    QCOMPARE(fixture.item.store().load(), std::nullopt);
    QVERIFY(!test::run(fixture.manager->session()->hasTokens()));
}

// The user signs out; while the logout request is slow, the browser returns and a new sign-in
// completes. The sign-out ends only the session it was asked to end.
void AccountManagerTest::signInDuringSlowSignOutStays()
{
    ManagerFixture fixture(storedTokens);
    test::run(fixture.manager->restoreSession());
    // Holds only the logout of signOut(). The one that the new sign-in sends for the old session
    // is answered at once; otherwise complete() would wait for it.
    fixture.heldLogouts = 1;
    bool signOutDone = false;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine. It
    // therefore has a name and stays in scope until signOutDone is set.
    auto signingOut = [&]() -> QCoro::Task<void> {
        co_await fixture.manager->signOut();
        signOutDone = true;
    };
    const auto signOut = signingOut();
    // The new sign-in must start only once the logout is waiting at the server, or the two would
    // not overlap.
    QTRY_COMPARE(fixture.server.heldCount(), 1);

    fixture.manager->beginBrowserSignIn(BrowserSignInMode::signIn);
    QVERIFY(fixture.complete(QStringLiteral("code"), fixture.pendingState()));
    QCOMPARE(fixture.manager->user()->id, QStringLiteral("user-1"));
    fixture.server.release();
    QTRY_VERIFY(signOutDone);

    // Both logouts ended the stored session; the new one stands, in memory and in the keyring.
    QCOMPARE(fixture.paths(),
        (QStringList { "/api/auth/me", "/api/auth/logout", "/api/auth/desktop/exchange", "/api/auth/logout" }));
    QCOMPARE(fixture.server.requests().at(1).body, QByteArray(R"({"refreshToken":"stored-refresh"})"));
    QVERIFY(fixture.manager->isSignedIn());
    QCOMPARE(fixture.manager->user()->id, QStringLiteral("user-1"));
    QCOMPARE(fixture.manager->lastError(), std::nullopt);
    // Checks the session in memory as well as the keyring: when the late logout returns, it must
    // clear neither.
    QCOMPARE(test::run(fixture.manager->session()->tokens())->refreshToken, QStringLiteral("refresh-1"));
    QCOMPARE(fixture.item.store().load()->refreshToken, QStringLiteral("refresh-1"));
}

namespace {
// A Qt message handler is a plain function pointer and cannot capture, so the messages are
// collected in a variable of this file.
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages.append(message);
}
} // namespace

void AccountManagerTest::secretsStayOutOfLogsAndMessages()
{
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    QStringList secrets { QStringLiteral("secret-code") };
    {
        // The fixture ends inside this block, while the handler is still installed, so messages
        // logged during its destruction are checked too.
        ManagerFixture fixture;
        fixture.manager->beginBrowserSignIn(BrowserSignInMode::signIn);
        const QString state = fixture.pendingState();
        QStringList errors;
        // Two unreadable answers, a `user` of the wrong type and cut-off JSON, because a decoding
        // error could quote the body it failed on.
        for (const QByteArray& body :
            { QByteArray(R"({"user":7,"accessToken":"a","refreshToken":"r"})"), QByteArray("{") }) {
            fixture.exchangeAnswer = Server::Response::json(200, body);
            fixture.complete(QStringLiteral("secret-code"), state);
            errors.append(fixture.manager->lastError().value_or(QString()));
        }
        fixture.exchangeAnswer.reset();
        fixture.complete(QStringLiteral("secret-code"), state);
        // Makes the access token expire, so that the sign-out deals with an expired token while
        // messages are captured.
        fixture.now += 3600;
        test::run(fixture.manager->signOut());
        const QJsonObject exchange = QJsonDocument::fromJson(fixture.server.requests().at(0).body).object();
        // The two failed exchanges took numbers 1 and 2, so the successful one handed out the
        // third access token and refresh-3.
        secrets << exchange.value(QStringLiteral("codeVerifier")).toString() << ManagerFixture::accessToken(3)
                << QStringLiteral("refresh-3");
        for (const QString& secret : std::as_const(secrets)) {
            for (const QString& error : std::as_const(errors))
                QVERIFY2(!error.contains(secret), qPrintable(error));
        }
    }
    // The previous handler returns before the final checks, so their own output is not added to
    // the list being searched. The failure text is fixed and does not repeat the secret.
    qInstallMessageHandler(previous);
    for (const QString& secret : std::as_const(secrets)) {
        for (const QString& message : std::as_const(capturedMessages))
            QVERIFY2(!message.contains(secret), "a secret reached the log");
    }
}

void AccountManagerTest::displayName_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("shown");
    const std::optional<QString> none;
    QTest::newRow("name kept untrimmed") << std::optional<QString>(" Ada L. ") << "ada@example.org"
                                         << " Ada L. ";
    // A name of nothing but white space counts as missing, and the address is shown instead.
    QTest::newRow("blank name") << std::optional<QString>(" \n\t") << "ada@example.org"
                                << "ada@example.org";
    // The domain is compared without regard to case, while the plain address in the last row keeps
    // its capitals.
    QTest::newRow("relay address in capitals") << none << "XYZ@PRIVATERELAY.RELAY.EXAMPLE"
                                               << "Apple Account";
    QTest::newRow("short relay domain") << none << "xyz@relay.example"
                                        << "Apple Account";
    // `notrelay.example` ends in `relay.example`, but the domain has to match from the @ on, so
    // this stays an ordinary address.
    QTest::newRow("relay domain only as a suffix of the host") << none << "xyz@notrelay.example"
                                                               << "xyz@notrelay.example";
    QTest::newRow("plain address") << none << "Ada@Example.org"
                                   << "Ada@Example.org";
}

void AccountManagerTest::displayName()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, email);
    QFETCH(QString, shown);
    const AccountUser user { QStringLiteral("u"), email, name, true, true, false };
    // The relay domains are passed once without and once with a leading @; the rows above expect
    // both spellings to work.
    QCOMPARE(
        user.displayName({ QStringLiteral("privaterelay.relay.example"), QStringLiteral("@relay.example") }), shown);
}

QTEST_GUILESS_MAIN(AccountManagerTest)
#include "tst_accountmanager.moc"
