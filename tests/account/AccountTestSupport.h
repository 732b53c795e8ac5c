/*
 * Gives the account tests tokens with a chosen expiry, a secret backend that counts and can refuse
 * writes, a keyring item per test and a URL that refuses connections. The backend and the item's
 * cleanup both go to LibsecretBackend::shared(), so tests that use them work on the real keyring.
 * A fresh UUID in the service name keeps items of different tests apart.
 */
#pragma once

#include "account/KeychainTokenStore.h"
#include "platform/keyring/LibsecretBackend.h"
#include "platform/keyring/SecretBackend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QUrl>
#include <QUuid>

#include <atomic>

namespace lectoria::test {

// A JWT whose payload carries `exp` (seconds since 1970); header and signature are placeholders.
inline QString makeJWT(double exp, const QString& subject = QStringLiteral("user"))
{
    // JWT segments are base64url without padding, hence both options.
    const QByteArray payload
        = QJsonDocument(QJsonObject { { QStringLiteral("exp"), exp }, { QStringLiteral("sub"), subject } })
              .toJson(QJsonDocument::Compact)
              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payload) + QStringLiteral(".c2ln");
}

// The real keyring, counting writes and deletions, and refusing writes when told to.
class RecordingSecretBackend final : public SecretBackend {
public:
    std::optional<QByteArray> lookup(const QString& service, const QString& account) override
    {
        return LibsecretBackend::shared().lookup(service, account);
    }
    bool store(const QString& service, const QString& account, const QByteArray& secret) override
    {
        // Counted before the refusal, so a refused write raises `stores` too.
        ++stores;
        if (failStores)
            return false;
        return LibsecretBackend::shared().store(service, account, secret);
    }
    void clear(const QString& service, const QString& account) override
    {
        ++clears;
        LibsecretBackend::shared().clear(service, account);
    }

    std::atomic<int> stores = 0;
    std::atomic<int> clears = 0;
    std::atomic<bool> failStores = false;
};

// A keychain item of its own for each test, removed at the end.
class ScopedKeychainItem {
public:
    explicit ScopedKeychainItem(SecretBackend* backend = nullptr)
        : m_store(QStringLiteral("app.lectoria.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
            QStringLiteral("auth.session"), backend)
    {
    }
    // Clears through the shared backend, not the one passed in, so this cleanup does not raise a
    // RecordingSecretBackend's `clears`.
    ~ScopedKeychainItem() { LibsecretBackend::shared().clear(m_store.service(), m_store.account()); }
    // A copy would name the same item, and the first of the two to be destroyed would delete it
    // under the other.
    ScopedKeychainItem(const ScopedKeychainItem&) = delete;
    ScopedKeychainItem& operator=(const ScopedKeychainItem&) = delete;

    const KeychainTokenStore& store() const { return m_store; }

private:
    KeychainTokenStore m_store;
};

// A loopback address where nothing listens.
inline QUrl unreachableBaseURL()
{
    QTcpServer probe;
    // Without a port argument the system picks a free one; close() gives it up again, and the
    // number is kept for the URL.
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

} // namespace lectoria::test
