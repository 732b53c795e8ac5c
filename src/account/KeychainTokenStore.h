#pragma once

#include "account/TokenSet.h"

#include <QString>

#include <optional>

class QThreadPool;

namespace lectoria {

class SecretBackend;

// Keeps one token set, as JSON, in the user's secret storage under (service, account). The calls
// block; callers on the GUI thread run them on `serialQueue()`, which also keeps them in order.
class KeychainTokenStore {
public:
    // `backend` defaults to the desktop's Secret Service.
    KeychainTokenStore(QString service, QString account, SecretBackend* backend = nullptr);

    const QString& service() const { return m_service; }
    const QString& account() const { return m_account; }

    // The stored set, or none when there is none or it does not decode (the item is left alone).
    std::optional<TokenSet> load() const;
    // True when the item now holds `tokens`; on failure the item is deleted, so no stale set is left.
    bool save(const TokenSet& tokens) const;
    void remove() const;

    // One thread, shared by every store, running keychain calls one at a time in the order queued.
    static QThreadPool* serialQueue();

private:
    QString m_service;
    QString m_account;
    SecretBackend* m_backend;
};

} // namespace lectoria
