#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lectoria {

// One secret per (service, account) in the user's secret storage. Calls block and may run on any
// thread; the token store serialises them on its own thread.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    // The stored secret, or none when there is no item or it cannot be read.
    virtual std::optional<QByteArray> lookup(const QString& service, const QString& account) = 0;
    // Creates the item or replaces its secret; false when the storage refused.
    virtual bool store(const QString& service, const QString& account, const QByteArray& secret) = 0;
    // Removes the item; removing a missing item is not an error.
    virtual void clear(const QString& service, const QString& account) = 0;
};

} // namespace lectoria
