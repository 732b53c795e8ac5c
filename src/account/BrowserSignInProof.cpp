/*
 * Produces random tokens and SHA-256 code challenges as text; both pass through base64URL, whose
 * output needs no escaping in a URL because it uses "-" and "_" and drops the "=" padding.
 */
#include "account/BrowserSignInProof.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace lectoria {

namespace {

QString base64URL(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString makeRandomToken()
{
    // Eight words of 4 bytes make the 32 bytes.
    std::array<quint32, 8> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return base64URL(QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)));
}

QString pkceCodeChallenge(const QString& verifier)
{
    return base64URL(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace lectoria
