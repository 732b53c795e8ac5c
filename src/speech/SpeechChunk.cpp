/*
 * Builds a chunk's cache key by writing its text and voice as JSON with a fixed field order,
 * hashing the UTF-8 bytes and joining a shortened digest to a readable prefix.
 */
#include "speech/SpeechChunk.h"

#include "speech/CacheKeyText.h"
#include "speech/TextMeasurements.h"

#include <QCryptographicHash>

namespace lectoria {

namespace {

constexpr QStringView keyPrefix = u"tts:kokoro:kokoro-v1:mp3:";
constexpr qsizetype keyDigestLength = 16;

} // namespace

QString SpeechChunk::contentDescription(QStringView text, QStringView voiceID)
{
    QString description;
    // The fixed parts and the quotes take 79 units; only escapes can make the string grow beyond
    // this.
    description.reserve(text.size() + voiceID.size() + 80);
    // Field order, spacing and escaping all enter the digest, so changing any of them changes the
    // keys and orphans audio already cached.
    description += u"{\"text\":";
    description += jsonStringLiteral(text);
    description += u",\"voiceId\":";
    description += jsonStringLiteral(voiceID);
    description += u",\"provider\":";
    description += jsonStringLiteral(u"kokoro");
    description += u",\"model\":";
    description += jsonStringLiteral(u"kokoro-v1");
    description += u",\"format\":";
    description += jsonStringLiteral(u"mp3");
    description += u'}';
    return description;
}

QString SpeechChunk::contentDigest(QStringView text, QStringView voiceID)
{
    const QByteArray bytes = contentDescription(text, voiceID).toUtf8();
    return hexString(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

QString SpeechChunk::makeCacheKey(QStringView text, QStringView voiceID)
{
    QString key = keyPrefix.toString();
    key += voiceID;
    key += u':';
    key += QStringView(contentDigest(text, voiceID)).first(keyDigestLength);
    return key;
}

double SpeechChunk::estimateDuration(QStringView text)
{
    return estimateSpeechDuration(text);
}

size_t qHash(const SpeechChunk& chunk, size_t seed) noexcept
{
    // Negative zero equals zero under operator==, so both must hash alike.
    const double duration = chunk.estimatedDuration == 0 ? 0.0 : chunk.estimatedDuration;
    return qHashMulti(seed, chunk.index, chunk.range, chunk.text, chunk.cacheKey, duration);
}

} // namespace lectoria
