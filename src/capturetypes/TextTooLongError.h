#pragma once

#include "base/AppError.h"

namespace lectoria {

// A text longer than one reading may be. The limit is the same on every road into the library:
// captured, pasted or handed-over text, a text file and a document's reading text.
class TextTooLongError : public AppError {
public:
    TextTooLongError();

    // In UTF-16 units: a few times the longest real books, small enough that a reading, its speech
    // document and its view stay well within a gigabyte.
    static constexpr qsizetype maximumLength = 16 * 1024 * 1024;

    // The sentence the user is shown, naming the limit.
    static QString message(qsizetype maximumLength);

    static inline const QString domainName = QStringLiteral("LectoriaMac.TextTooLongError");
};

} // namespace lectoria
