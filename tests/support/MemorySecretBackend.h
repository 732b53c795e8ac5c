/*
 * Holds the secrets in one map behind one mutex, which lookup, store and clear each keep for their
 * whole run, so calls from several threads take turns.
 */
#pragma once

#include "platform/keyring/SecretBackend.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <utility>

namespace lectoria::test {

// The keyring in memory: each test's tokens are its own and nothing reaches the desktop's keyring.
// Link lectoria_platform_keyring.
class MemorySecretBackend final : public SecretBackend {
public:
    std::optional<QByteArray> lookup(const QString& service, const QString& account) override
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_items.find({ service, account });
        if (found == m_items.end())
            return std::nullopt;
        // The result is built before the lock is released. A stored empty secret still comes back
        // as a value, unlike a missing one.
        return found->second;
    }
    bool store(const QString& service, const QString& account, const QByteArray& secret) override
    {
        QMutexLocker lock(&m_mutex);
        // Storing again under the same pair replaces the earlier secret.
        m_items[{ service, account }] = secret;
        return true;
    }
    void clear(const QString& service, const QString& account) override
    {
        QMutexLocker lock(&m_mutex);
        // Erasing a pair that was never stored does nothing.
        m_items.erase({ service, account });
    }

private:
    QMutex m_mutex;
    std::map<std::pair<QString, QString>, QByteArray> m_items;
};

} // namespace lectoria::test
