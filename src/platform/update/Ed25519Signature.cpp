/*
 * Checks Ed25519 signatures with OpenSSL's EVP interface. Both public functions build the key
 * through publicKeyOf(), and the smart pointers free the OpenSSL objects on every return path.
 */
#include "platform/update/Ed25519Signature.h"

#include <openssl/evp.h>

#include <memory>

namespace lectoria::Ed25519Signature {

namespace {

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using ContextPointer = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Gives null for a wrong length or a key OpenSSL refuses; callers must test for it.
KeyPointer publicKeyOf(const QByteArray& raw)
{
    if (raw.size() != 32)
        return KeyPointer(nullptr, &EVP_PKEY_free);
    return KeyPointer(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                          reinterpret_cast<const unsigned char*>(raw.constData()), static_cast<size_t>(raw.size())),
        &EVP_PKEY_free);
}

} // namespace

bool isValidPublicKey(const QByteArray& publicKey)
{
    return publicKeyOf(publicKey) != nullptr;
}

bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    if (signature.size() != 64)
        return false;
    const KeyPointer key = publicKeyOf(publicKey);
    if (!key)
        return false;
    const ContextPointer context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing, which also means the message is
    // verified in one call rather than in pieces.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL reports a mismatch as 0 and other errors possibly as negative numbers, so only
    // exactly 1 may count as verified.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<size_t>(message.size()))
        == 1;
}

} // namespace lectoria::Ed25519Signature
