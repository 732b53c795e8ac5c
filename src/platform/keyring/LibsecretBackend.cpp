/*
 * Keeps secrets in the desktop's keyring through libsecret, each found by its service and account
 * under one schema. The calls are synchronous and block the calling thread until the keyring
 * answers. Errors are freed and reach the caller only as an empty result or false, and not at all
 * from `clear`.
 */
#include "platform/keyring/LibsecretBackend.h"

#include <libsecret/secret.h>

namespace lectoria {

namespace {

// The schema is static because libsecret gets a pointer to it on each call. The null name ends the
// attributes; changing the schema's name or attributes would leave items stored earlier unfound.
const SecretSchema* tokenSchema()
{
    static const SecretSchema schema = {
        "app.lectoria.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// GError texts are dropped unread: they never carry anything the caller acts on, and nothing
// about the secret is logged.
void dropError(GError* error)
{
    if (error)
        g_error_free(error);
}

} // namespace

// Nullopt stands for both no such item and a failed lookup. The secret is copied up to its first
// NUL, then libsecret's own buffer is released with its matching free function.
std::optional<QByteArray> LibsecretBackend::lookup(const QString& service, const QString& account)
{
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(tokenSchema(), nullptr, &error, "service", serviceBytes.constData(),
        "account", accountBytes.constData(), nullptr);
    dropError(error);
    if (!secret)
        return std::nullopt;
    QByteArray result(secret);
    secret_password_free(secret);
    return result;
}

// An item with the same service and account is replaced. The secret is passed as a C string, so it
// must be text without NUL bytes.
bool LibsecretBackend::store(const QString& service, const QString& account, const QByteArray& secret)
{
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    GError* error = nullptr;
    // The item's label is the service name, as the desktop's keyring manager shows it.
    const gboolean stored = secret_password_store_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT,
        serviceBytes.constData(), secret.constData(), nullptr, &error, "service", serviceBytes.constData(), "account",
        accountBytes.constData(), nullptr);
    dropError(error);
    return stored;
}

void LibsecretBackend::clear(const QString& service, const QString& account)
{
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    GError* error = nullptr;
    secret_password_clear_sync(tokenSchema(), nullptr, &error, "service", serviceBytes.constData(), "account",
        accountBytes.constData(), nullptr);
    dropError(error);
}

LibsecretBackend& LibsecretBackend::shared()
{
    static LibsecretBackend backend;
    return backend;
}

} // namespace lectoria
