#pragma once

#include <QByteArray>

namespace lectoria::Ed25519Signature {

// Whether `signature` (64 bytes) is the Ed25519 signature of `message` under `publicKey` (32 raw
// bytes). Any malformed input is a failed verification.
bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);
// Whether `publicKey` is 32 bytes OpenSSL accepts as an Ed25519 key.
bool isValidPublicKey(const QByteArray& publicKey);

} // namespace lectoria::Ed25519Signature
