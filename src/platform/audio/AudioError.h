#pragma once

#include "base/AppError.h"

#include <exception>

namespace lectoria {

// A failure of audio decoding or output.
class AudioError : public AppError {
public:
    enum Code : int {
        undecodable = 1,
        outputUnavailable = 2,
        endedEarly = 3,
    };

    AudioError(Code code, const QString& detail);

    // Whether `error` is a failure of the sound output rather than of the audio played.
    static bool isOutputFailure(const std::exception_ptr& error);

    static inline const QString domainName = QStringLiteral("AudioError");
};

} // namespace lectoria
