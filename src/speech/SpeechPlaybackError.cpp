/*
 * Builds the playback error from one fixed message, passed for both text arguments of the base
 * class, and hashes by code alone, matching equality.
 */
#include "speech/SpeechPlaybackError.h"

#include <QHashFunctions>

namespace lectoria {

namespace {

const QString playbackFailedText = QStringLiteral("Audio playback stopped unexpectedly. Please try again.");

} // namespace

SpeechPlaybackError::SpeechPlaybackError(Code code)
    : AppError(domainName, code, playbackFailedText, playbackFailedText)
{
}

size_t qHash(const SpeechPlaybackError& error, size_t seed) noexcept
{
    return ::qHash(error.code(), seed);
}

} // namespace lectoria
