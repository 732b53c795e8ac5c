/*
 * Builds each error's text from a sentence per code plus an optional detail, and recognises output
 * failures inside stored exceptions.
 */
#include "platform/audio/AudioError.h"

namespace lectoria {

namespace {

QString describe(AudioError::Code code)
{
    switch (code) {
    case AudioError::undecodable:
        return QStringLiteral("The audio file couldn’t be decoded.");
    case AudioError::outputUnavailable:
        return QStringLiteral("No sound output is available.");
    case AudioError::endedEarly:
        return QStringLiteral("The audio file ended before its full length was played.");
    }
    // Reached only with a value outside the enumerators, since the three cases above return.
    return QStringLiteral("Audio playback failed.");
}

} // namespace

AudioError::AudioError(Code code, const QString& detail)
    : AppError(domainName, code, detail.isEmpty() ? describe(code) : describe(code) + u' ' + detail)
{
}

bool AudioError::isOutputFailure(const std::exception_ptr& error)
{
    if (!error)
        return false;
    // An `exception_ptr` can't be inspected directly, so it is rethrown and caught by type.
    try {
        std::rethrow_exception(error);
    } catch (const AudioError& failure) {
        return failure.code() == outputUnavailable;
    } catch (...) {
        return false;
    }
}

} // namespace lectoria
