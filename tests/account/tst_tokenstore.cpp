/*
 * Tests how a token's expiry is read, how a token set travels through JSON, and how it is kept as
 * a keychain item. The first half calls TokenSet directly on literal input, with data tables
 * feeding the expiry and required-member tests. The keychain half saves and loads through
 * KeychainTokenStore and, where a load is not proof enough, asks LibsecretBackend for the same
 * service and account.
 */
#include "AccountTestSupport.h"

#include "account/KeychainTokenStore.h"
#include "account/TokenSet.h"
#include "base/AppError.h"
#include "platform/keyring/LibsecretBackend.h"

#include <QTest>

using namespace lectoria;

class TokenStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void jwtExpiry_data();
    void jwtExpiry();
    void tokensWithoutExpiryLastTenMinutes();
    void jsonKeepsTheExactDate();
    void jsonRequiresEveryMember_data();
    void jsonRequiresEveryMember();
    void keychainRoundTrip();
    void unreadableItemLoadsAsNothingAndStays();
    void failedSaveLeavesNoItem();
};

void TokenStoreTest::jwtExpiry_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<std::optional<double>>("expiry");

    const std::optional<double> none;
    const std::optional<double> vector = 721692800.0;
    QTest::newRow("standard vector") << "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjE3MDAwMDAwMDB9.sig" << vector;
    QTest::newRow("url alphabet '_' and '-'") << "h.eyJleHAiOjE3MDAwMDAwMDAsIm4iOiI_Pj9-In0.s" << vector;
    // Dropping the empty pieces leaves h, the payload and s, so the payload is again the second of
    // three. By the same rule the "empty middle" row comes down to two pieces and has no expiry.
    QTest::newRow("empty pieces dropped") << ".h..eyJleHAiOjE3MDAwMDAwMDB9.s." << vector;
    QTest::newRow("fraction kept") << "h.eyJleHAiOjE3MDAwMDAwMDAuMjV9.s" << std::optional<double>(721692800.25);
    QTest::newRow("exp as string") << "h.eyJleHAiOiIxNzAwMDAwMDAwIn0.s" << none;
    QTest::newRow("two parts") << "h.eyJleHAiOjE3MDAwMDAwMDB9" << none;
    QTest::newRow("empty middle") << "h..s" << none;
    QTest::newRow("four parts") << "h.eyJleHAiOjE3MDAwMDAwMDB9.s.t" << none;
    QTest::newRow("not base64") << "h.eyJle$AiOjE3MDAwMDAwMDB9.s" << none;
    // The same token as in the '_' and '-' row with '/' and '+' in their place; both spellings
    // must give the same expiry.
    QTest::newRow("standard '+' is outside the url alphabet but decodes")
        << "h.eyJleHAiOjE3MDAwMDAwMDAsIm4iOiI/Pj9+In0.s" << vector;
    // The payload is 25 characters. Six groups of four leave one over, and its 6 bits cannot make
    // a byte.
    QTest::newRow("impossible length") << "h.eyJleHAiOjE3MDAwMDAwMDB9x.s" << none;
    QTest::newRow("not JSON") << "h.ZXhw.s" << none;
    QTest::newRow("array") << "h.WzE3MDAwMDAwMDBd.s" << none;
    QTest::newRow("empty object") << "h.e30.s" << none;
    QTest::newRow("no exp") << "h.eyJpYXQiOjF9.s" << none;
    QTest::newRow("non-ASCII") << QStringLiteral("h.eyJleHAiOjE3MDAwMDAwMDB9\u00e9.s") << none;
}

void TokenStoreTest::jwtExpiry()
{
    QFETCH(QString, token);
    QFETCH(std::optional<double>, expiry);
    QCOMPARE(TokenSet::jwtExpiry(token), expiry);
}

void TokenStoreTest::tokensWithoutExpiryLastTenMinutes()
{
    // "a.b" has two pieces, so it carries no expiry and the date is counted from the third
    // argument: 1000.5 + 600 s = 1600.5.
    QCOMPARE(TokenSet::fromServerTokens(QStringLiteral("a.b"), QStringLiteral("r"), 1000.5).accessExpiresAt, 1600.5);
    // A readable expiry wins over the fallback, which would give 1600 here. The stored date lies
    // 978307200 below the number given to makeJWT: 1700000000 - 978307200 = 721692800.
    QCOMPARE(
        TokenSet::fromServerTokens(test::makeJWT(1700000000), QStringLiteral("r"), 1000).accessExpiresAt, 721692800.0);
}

void TokenStoreTest::jsonKeepsTheExactDate()
{
    // Sub-millisecond precision survives: dates are doubles, not QDateTime.
    const TokenSet tokens { QStringLiteral("a"), QStringLiteral("r"), 721692800.123456789 };
    const QJsonObject object = tokens.toJson();
    QCOMPARE(object.value(QStringLiteral("accessExpiresAt")).toDouble(), 721692800.123456789);
    QCOMPARE(TokenSet::fromJsonBytes(tokens.toJsonBytes()), tokens);
}

void TokenStoreTest::jsonRequiresEveryMember_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("no access token") << QByteArray(R"({"refreshToken":"r","accessExpiresAt":1})");
    QTest::newRow("no refresh token") << QByteArray(R"({"accessToken":"a","accessExpiresAt":1})");
    QTest::newRow("no date") << QByteArray(R"({"accessToken":"a","refreshToken":"r"})");
    // A date must be a JSON number; text is refused, not parsed.
    QTest::newRow("date as ISO text") << QByteArray(
        R"({"accessToken":"a","refreshToken":"r","accessExpiresAt":"2024-01-01T00:00:00Z"})");
    QTest::newRow("not an object") << QByteArray("[]");
}

void TokenStoreTest::jsonRequiresEveryMember()
{
    QFETCH(QByteArray, data);
    QVERIFY_THROWS_EXCEPTION(DecodingError, TokenSet::fromJsonBytes(data));
}

void TokenStoreTest::keychainRoundTrip()
{
    test::ScopedKeychainItem item;
    const KeychainTokenStore& store = item.store();
    QCOMPARE(store.load(), std::nullopt);

    const TokenSet first { test::makeJWT(1700000000), QStringLiteral("r1"), 721692800.5 };
    QVERIFY(store.save(first));
    QCOMPARE(store.load(), first);
    // A second store object for the same item, as after a relaunch.
    QCOMPARE(KeychainTokenStore(store.service(), store.account()).load(), first);

    const TokenSet second { QStringLiteral("a2"), QStringLiteral("r2"), 721693400.25 };
    QVERIFY(store.save(second));
    QCOMPARE(store.load(), second);

    // Another account name is another item.
    QCOMPARE(KeychainTokenStore(store.service(), QStringLiteral("other")).load(), std::nullopt);

    store.remove();
    QCOMPARE(store.load(), std::nullopt);
    store.remove(); // deleting nothing is fine
}

void TokenStoreTest::unreadableItemLoadsAsNothingAndStays()
{
    test::ScopedKeychainItem item;
    const KeychainTokenStore& store = item.store();
    // Written past the store, since save() takes a complete TokenSet and is no way to get JSON
    // with members missing.
    QVERIFY(LibsecretBackend::shared().store(store.service(), store.account(), R"({"accessToken":"a"})"));
    QCOMPARE(store.load(), std::nullopt);
    // load() must not delete what it cannot read; the next save() replaces it.
    QVERIFY(LibsecretBackend::shared().lookup(store.service(), store.account()).has_value());
    const TokenSet tokens { QStringLiteral("a"), QStringLiteral("r"), 1 };
    QVERIFY(store.save(tokens));
    QCOMPARE(store.load(), tokens);
}

void TokenStoreTest::failedSaveLeavesNoItem()
{
    // Declared before item, which is given its address: locals are destroyed in reverse order, so
    // the backend outlives the item.
    test::RecordingSecretBackend backend;
    test::ScopedKeychainItem item(&backend);
    const KeychainTokenStore& store = item.store();
    QVERIFY(store.save({ QStringLiteral("old"), QStringLiteral("r"), 1 }));

    backend.failStores = true;
    QVERIFY(!store.save({ QStringLiteral("new"), QStringLiteral("r"), 2 }));
    // One clear in total, so the successful save made none and the failed one removed the old
    // item.
    QCOMPARE(backend.clears.load(), 1);
    QCOMPARE(store.load(), std::nullopt);
    // An unreadable item also loads as nothing, so the backend is asked as well to show that the
    // item is really gone.
    QCOMPARE(LibsecretBackend::shared().lookup(store.service(), store.account()), std::nullopt);
}

QTEST_GUILESS_MAIN(TokenStoreTest)
#include "tst_tokenstore.moc"
