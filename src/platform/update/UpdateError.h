#pragma once

#include "base/AppError.h"

namespace lectoria {

// Why a check for updates failed; each has the text the user is shown.
class UpdateError : public AppError {
public:
    enum class Code {
        invalidFeed = 1,
        feedUnavailable = 2,
        downloadFailed = 3,
        badSignature = 4,
        invalidKey = 5,
        insecureURL = 6,
    };

    static inline const QString domain = QStringLiteral("LectoriaMac.UpdateError");

    explicit UpdateError(Code code);
    Code updateCode() const { return m_code; }

private:
    Code m_code;
};

} // namespace lectoria
