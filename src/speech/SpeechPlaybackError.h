#pragma once

#include "base/AppError.h"

namespace lectoria {

// The failure the speech player reports when the audio engine fails an item without an error of
// its own.
class SpeechPlaybackError : public AppError {
public:
    enum Code : int {
        playbackFailed = 0,
    };

    explicit SpeechPlaybackError(Code code = playbackFailed);

    Code kind() const { return static_cast<Code>(code()); }
    bool operator==(const SpeechPlaybackError& other) const { return code() == other.code(); }

    static inline const QString domainName = QStringLiteral("SpeechPlaybackError");
};

size_t qHash(const SpeechPlaybackError& error, size_t seed = 0) noexcept;

} // namespace lectoria
