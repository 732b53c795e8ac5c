#pragma once

#include "platform/keyring/SecretBackend.h"

namespace lectoria {

// The Secret Service of the desktop session (gnome-keyring, KWallet) through libsecret. There is
// no fallback: without a Secret Service nothing is stored.
class LibsecretBackend final : public SecretBackend {
public:
    std::optional<QByteArray> lookup(const QString& service, const QString& account) override;
    bool store(const QString& service, const QString& account, const QByteArray& secret) override;
    void clear(const QString& service, const QString& account) override;

    static LibsecretBackend& shared();
};

} // namespace lectoria
