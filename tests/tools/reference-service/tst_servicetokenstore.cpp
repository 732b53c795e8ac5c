/*
 * Exercises the token store's sign-in cycle: a code is issued for an address and a challenge,
 * exchanged with the verifier for a user and a token pair, then refreshed or logged out. Every
 * store made here reads its time from the fixture's m_now, so the tests cross expiry limits by
 * changing that field instead of waiting. Refused calls are turned into status numbers by
 * refusal(), with 400 expected for codes and 401 for refresh tokens. Access tokens are checked
 * through userForAccessToken(), which answers with an empty optional when it refuses one.
 */
#include "TokenStore.h"

#include "base/AppError.h"

#include <QJsonDocument>
#include <QTest>

using namespace lectoria;
using namespace lectoria::reference;

namespace {

// The example of RFC 7636, appendix B.
const QString rfcVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
const QString rfcChallenge = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

// The HTTP status a refused call ended with, or 0 when it succeeded.
template <typename Call> int refusal(Call call)
{
    // An AppError from another domain gives -1, which equals no expected status, so the comparison
    // fails instead of mistaking its code for an HTTP status. Other exception types pass through
    // and fail the test.
    try {
        call();
    } catch (const AppError& error) {
        if (error.domain() != TokenStore::errorDomain)
            return -1;
        return error.code();
    }
    return 0;
}

// Reads the middle of the three dot-separated parts as base64url JSON. The signature is not
// verified, so this serves only to inspect or alter a token. A token with another number of parts
// gives an empty object.
QJsonObject claims(const QString& accessToken)
{
    const QStringList parts = accessToken.split(u'.');
    if (parts.size() != 3)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
}

} // namespace

class TokenStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void challengeIsS256();
    void exchangeVerifiesTheCode_data();
    void exchangeVerifiesTheCode();
    void codesAreSingleUse();
    void refreshTokensRotate();
    void accessTokensCarryTheirExpiry();
    void forgedAccessTokensAreRefused();
    void logoutEndsTheSession();
    void endingAllSessionsKeepsTheAccounts();

private:
    std::unique_ptr<TokenStore> makeStore(std::chrono::seconds lifetime = std::chrono::seconds(900));

    // The time seen by every store from makeStore(). Moving it affects stores that already exist.
    QDateTime m_now;
};

// Runs before every test and every data row, so time added by one does not carry over to the next.
void TokenStoreTest::init()
{
    m_now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
}

// The clock lambda captures this fixture and reads m_now at each call, so a store must not outlive
// the fixture.
std::unique_ptr<TokenStore> TokenStoreTest::makeStore(std::chrono::seconds lifetime)
{
    return std::make_unique<TokenStore>(lifetime, [this] { return m_now; });
}

void TokenStoreTest::challengeIsS256()
{
    // The challenge is the SHA-256 of the verifier in unpadded base64url: 32 bytes give 43
    // characters. The first bad value below has 42; the second has 43 again but ends in "=", which
    // is outside the alphabet.
    QCOMPARE(TokenStore::challengeFor(rfcVerifier), rfcChallenge);
    QVERIFY(TokenStore::isValidChallenge(rfcChallenge));
    QVERIFY(!TokenStore::isValidChallenge(rfcChallenge.chopped(1)));
    QVERIFY(!TokenStore::isValidChallenge(rfcChallenge.chopped(1) + u'='));
}

void TokenStoreTest::exchangeVerifiesTheCode_data()
{
    QTest::addColumn<QString>("verifier");
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<int>("status"); // 0: accepted

    QTest::newRow("matching verifier") << rfcVerifier << 0 << 0;
    // A code lives 300 seconds with the end excluded: 299 seconds later it is accepted, at 300 it
    // is refused.
    QTest::newRow("just before the code expires") << rfcVerifier << 299 << 0;
    QTest::newRow("when the code expires") << rfcVerifier << 300 << 400;
    // Only the first letter changes, from "d" to "e", so length and alphabet stay valid and the
    // refusal must come from the hash comparison.
    QTest::newRow("another verifier") << QString(rfcVerifier).replace(0, 1, u'e') << 0 << 400;
    // The challenge is itself 43 valid characters, so this row fails only if the store hashes what
    // it receives instead of comparing it directly.
    QTest::newRow("challenge sent as the verifier") << rfcChallenge << 0 << 400;
    // The shortest verifier allowed has 43 characters. The next row has 44, a valid length, and is
    // refused for its space.
    QTest::newRow("verifier too short") << rfcVerifier.left(42) << 0 << 400;
    QTest::newRow("verifier with a space") << rfcVerifier + u' ' << 0 << 400;
    QTest::newRow("empty verifier") << QString() << 0 << 400;
}

void TokenStoreTest::exchangeVerifiesTheCode()
{
    QFETCH(QString, verifier);
    QFETCH(int, secondsLater);
    QFETCH(int, status);

    const auto store = makeStore();
    const QString code = store->issueCode(QStringLiteral("Reader@Example.org"), rfcChallenge);
    // The clock moves after the code is issued, so secondsLater is the code's age at the exchange.
    m_now = m_now.addSecs(secondsLater);
    std::pair<TokenStore::User, TokenStore::Tokens> grant;
    QCOMPARE(refusal([&] { grant = store->exchange(code, verifier); }), status);
    if (status != 0)
        return;
    QCOMPARE(grant.first.email, QStringLiteral("Reader@Example.org"));
    const std::optional<TokenStore::User> user = store->userForAccessToken(grant.second.accessToken);
    QVERIFY(user);
    QCOMPARE(user->id, grant.first.id);
}

void TokenStoreTest::codesAreSingleUse()
{
    const auto store = makeStore();
    const QString used = store->issueCode(QStringLiteral("a@example.org"), rfcChallenge);
    QCOMPARE(refusal([&] { store->exchange(used, rfcVerifier); }), 0);
    QCOMPARE(refusal([&] { store->exchange(used, rfcVerifier); }), 400);

    // A failed attempt spends the code too, so a verifier cannot be guessed at.
    const QString guessed = store->issueCode(QStringLiteral("a@example.org"), rfcChallenge);
    // The challenge serves as a wrong verifier here. The next call brings the right one and must
    // still fail, as the code is already gone.
    QCOMPARE(refusal([&] { store->exchange(guessed, rfcChallenge); }), 400);
    QCOMPARE(refusal([&] { store->exchange(guessed, rfcVerifier); }), 400);

    QCOMPARE(refusal([&] { store->exchange(QStringLiteral("never-issued"), rfcVerifier); }), 400);
}

void TokenStoreTest::refreshTokensRotate()
{
    const auto store = makeStore();
    const auto [user, first]
        = store->exchange(store->issueCode(QStringLiteral("a@example.org"), rfcChallenge), rfcVerifier);

    TokenStore::Tokens second;
    QCOMPARE(refusal([&] { second = store->refresh(first.refreshToken); }), 0);
    QVERIFY(second.refreshToken != first.refreshToken);
    // The clock has not moved between the two grants, so the access tokens must differ in
    // something besides their times.
    QVERIFY(second.accessToken != first.accessToken);
    QCOMPARE(store->userForAccessToken(second.accessToken)->id, user.id);

    // A refresh token works once. Presenting the old one again is refused but does not end the
    // session, since its successor is still accepted below.
    QCOMPARE(refusal([&] { store->refresh(first.refreshToken); }), 401);
    TokenStore::Tokens third;
    QCOMPARE(refusal([&] { third = store->refresh(second.refreshToken); }), 0);
    QCOMPARE(store->userForAccessToken(third.accessToken)->id, user.id);
    QCOMPARE(refusal([&] { store->refresh(QString()); }), 401);
}

void TokenStoreTest::accessTokensCarryTheirExpiry()
{
    const auto store = makeStore(std::chrono::seconds(120));
    const auto [user, tokens]
        = store->exchange(store->issueCode(QStringLiteral("a@example.org"), rfcChallenge), rfcVerifier);

    const QJsonObject payload = claims(tokens.accessToken);
    // The type is checked first because toInteger() would quietly return 0 for an expiry written
    // as a string.
    QVERIFY(payload.value(QStringLiteral("exp")).isDouble());
    QCOMPARE(payload.value(QStringLiteral("exp")).toInteger(), m_now.toSecsSinceEpoch() + 120);
    QCOMPARE(payload.value(QStringLiteral("sub")).toString(), user.id);

    // With a lifetime of 120 seconds the token still works at 119 and is refused at exactly 120.
    m_now = m_now.addSecs(119);
    QVERIFY(store->userForAccessToken(tokens.accessToken));
    m_now = m_now.addSecs(1);
    QVERIFY(!store->userForAccessToken(tokens.accessToken));

    // The session outlives its access token: a refresh brings a new one with a new expiry.
    const TokenStore::Tokens renewed = store->refresh(tokens.refreshToken);
    QCOMPARE(claims(renewed.accessToken).value(QStringLiteral("exp")).toInteger(), m_now.toSecsSinceEpoch() + 120);
    QVERIFY(store->userForAccessToken(renewed.accessToken));
}

void TokenStoreTest::forgedAccessTokensAreRefused()
{
    const auto store = makeStore();
    const auto [user, tokens]
        = store->exchange(store->issueCode(QStringLiteral("a@example.org"), rfcChallenge), rfcVerifier);
    QStringList parts = tokens.accessToken.split(u'.');

    // Adds a day to the expiry and encodes the payload again in the same unpadded form, keeping
    // the original header and signature. The token is well formed, so it has to be refused because
    // the signature no longer fits the payload.
    QJsonObject longer = claims(tokens.accessToken);
    longer.insert(QStringLiteral("exp"), longer.value(QStringLiteral("exp")).toInteger() + 86400);
    const QString extended = parts[0] + u'.'
        + QString::fromLatin1(QJsonDocument(longer)
                                  .toJson(QJsonDocument::Compact)
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + u'.' + parts[2];
    QVERIFY(!store->userForAccessToken(extended));

    // Same address, same clock, but a separate store: a token is accepted only by the store that
    // issued it.
    const auto other = makeStore();
    const auto foreign = other->exchange(other->issueCode(QStringLiteral("a@example.org"), rfcChallenge), rfcVerifier);
    QVERIFY(!store->userForAccessToken(foreign.second.accessToken));

    QVERIFY(!store->userForAccessToken(parts[0] + u'.' + parts[1]));
    QVERIFY(!store->userForAccessToken(tokens.refreshToken));
    QVERIFY(!store->userForAccessToken(QString()));
}

void TokenStoreTest::logoutEndsTheSession()
{
    const auto store = makeStore();
    const auto first = store->exchange(store->issueCode(QStringLiteral("a@example.org"), rfcChallenge), rfcVerifier);
    const auto second = store->exchange(store->issueCode(QStringLiteral("A@example.org"), rfcChallenge), rfcVerifier);
    QCOMPARE(second.first.id, first.first.id); // one account per address, whatever its letter case

    // The access token has not expired, as the clock stands still. Its refusal shows that the
    // lookup depends on the session as well as on the token's own contents.
    store->logout(first.second.refreshToken);
    QVERIFY(!store->userForAccessToken(first.second.accessToken));
    QCOMPARE(refusal([&] { store->refresh(first.second.refreshToken); }), 401);
    QVERIFY(store->userForAccessToken(second.second.accessToken)); // other sessions go on

    store->logout(QStringLiteral("unknown")); // ignored
    QVERIFY(store->userForAccessToken(second.second.accessToken));
}

void TokenStoreTest::endingAllSessionsKeepsTheAccounts()
{
    const auto store = makeStore();
    const auto first = store->exchange(store->issueCode(QStringLiteral("a@example.org"), rfcChallenge), rfcVerifier);
    const auto second = store->exchange(store->issueCode(QStringLiteral("b@example.org"), rfcChallenge), rfcVerifier);

    store->endAllSessions();
    for (const auto& session : { first, second }) {
        QVERIFY(!store->userForAccessToken(session.second.accessToken));
        QCOMPARE(refusal([&] { store->refresh(session.second.refreshToken); }), 401);
    }
    // Signing in again finds the same account.
    const auto again = store->exchange(store->issueCode(QStringLiteral("a@example.org"), rfcChallenge), rfcVerifier);
    QCOMPARE(again.first.id, first.first.id);
    QVERIFY(store->userForAccessToken(again.second.accessToken));
}

QTEST_GUILESS_MAIN(TokenStoreTest)
#include "tst_servicetokenstore.moc"
