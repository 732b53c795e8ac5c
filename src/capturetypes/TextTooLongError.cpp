/*
 * Builds the error for over-long text, using one sentence that names the limit for both of its
 * messages.
 */
#include "capturetypes/TextTooLongError.h"

namespace lectoria {

TextTooLongError::TextTooLongError()
    : AppError(domainName, 1, message(maximumLength), message(maximumLength))
{
}

QString TextTooLongError::message(qsizetype maximumLength)
{
    // %L1 groups the digits by the default locale, so 16777216 reads as 16,777,216 in English.
    return QStringLiteral("There's too much text to read at once: Lectoria reads up to %L1 characters.")
        .arg(maximumLength);
}

} // namespace lectoria
