#pragma once

#include "base/AppError.h"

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

    static inline const QString domainName = QStringLiteral("AudioError");
};

} // namespace lectoria
