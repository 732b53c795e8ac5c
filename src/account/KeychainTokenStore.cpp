/*
 * Reads, writes and deletes one serialised token set through a SecretBackend. The calls run in the
 * caller's thread, and their order comes from serialQueue(), not from the store.
 */
#include "account/KeychainTokenStore.h"

#include "base/AppError.h"
#include "platform/keyring/LibsecretBackend.h"

#include <QThreadPool>

namespace lectoria {

// The backend is held as a plain pointer and not owned, so it has to outlive the store and its
// copies, including those captured by queued jobs.
KeychainTokenStore::KeychainTokenStore(QString service, QString account, SecretBackend* backend)
    : m_service(std::move(service))
    , m_account(std::move(account))
    , m_backend(backend ? backend : &LibsecretBackend::shared())
{
}

std::optional<TokenSet> KeychainTokenStore::load() const
{
    const std::optional<QByteArray> data = m_backend->lookup(m_service, m_account);
    if (!data)
        return std::nullopt;
    try {
        return TokenSet::fromJsonBytes(*data);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

bool KeychainTokenStore::save(const TokenSet& tokens) const
{
    if (m_backend->store(m_service, m_account, tokens.toJsonBytes()))
        return true;
    remove();
    return false;
}

void KeychainTokenStore::remove() const
{
    m_backend->clear(m_service, m_account);
}

QThreadPool* KeychainTokenStore::serialQueue()
{
    // Never destroyed: a keychain call may still be running while the process exits.
    static QThreadPool* const queue = [] {
        // The static's initialiser runs once, even if two threads make the first call together.
        auto* pool = new QThreadPool();
        pool->setMaxThreadCount(1);
        return pool;
    }();
    return queue;
}

} // namespace lectoria
