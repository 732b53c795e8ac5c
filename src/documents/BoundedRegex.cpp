/*
 * Wraps an ICU regular expression for use on QString. The pattern is compiled once in the
 * constructor, and each search first calls prepare, which attaches the text and sets a time limit
 * by its length. Results keep "no match" apart from "the search failed": an empty outer optional
 * means failure. The methods are const but change the state inside the ICU object.
 */
#include "documents/BoundedRegex.h"

#include <unicode/uregex.h>

#include <stdexcept>

namespace lectoria {

namespace {

// ICU counts time in steps of its match engine (each a few thousand operations); a linear pass
// needs far less than this, a runaway backtrack far more.
int32_t timeLimitFor(qsizetype length)
{
    // A text of 256,000 units gets 1000 + 1000 = 2000 steps. The cap of 1,000,000 is reached at
    // about 256 million units and keeps the value within int32_t.
    return static_cast<int32_t>(std::min<qsizetype>(1000 + length / 256, 1'000'000));
}

const UChar* utf16(const QString& text)
{
    // Both types are 16-bit UTF-16 units, so the buffer is passed on without conversion.
    return reinterpret_cast<const UChar*>(text.utf16());
}

} // namespace

BoundedRegex::BoundedRegex(const QString& pattern, bool caseInsensitive)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    m_regex = uregex_open(utf16(pattern), static_cast<int32_t>(pattern.size()),
        caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, &parseError, &status);
    if (U_FAILURE(status))
        throw std::logic_error("invalid regular expression");
}

BoundedRegex::~BoundedRegex()
{
    uregex_close(m_regex);
}

// Setting the text also puts the search back at its beginning. ICU refers to the caller's buffer
// instead of copying it, so the text must stay alive and unchanged until the search is done.
void BoundedRegex::prepare(const QString& text) const
{
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(m_regex, utf16(text), static_cast<int32_t>(text.size()), &status);
    uregex_setTimeLimit(m_regex, timeLimitFor(text.size()), &status);
}

std::optional<QString> BoundedRegex::replaceAll(const QString& text, const QString& replacement) const
{
    // ICU takes lengths as 32-bit integers; half the range leaves room for a result longer than
    // the text.
    if (text.size() > INT32_MAX / 2)
        return std::nullopt;
    // Most replacements shorten the text; one more pass with the exact size serves the others.
    qsizetype capacity = text.size() + 64;
    for (int attempt = 0; attempt < 2; ++attempt) {
        prepare(text);
        QString result(capacity, Qt::Uninitialized);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uregex_replaceAll(m_regex, utf16(replacement), static_cast<int32_t>(replacement.size()),
            reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(capacity), &status);
        // On overflow ICU still returns the full length needed, which becomes the capacity of the
        // second attempt. A result that fills the buffer exactly yields only a warning about the
        // missing terminator, and U_FAILURE does not count that.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            capacity = length;
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        result.truncate(length);
        return result;
    }
    return std::nullopt;
}

std::optional<std::optional<BoundedRegex::Match>> BoundedRegex::find(const QString& text) const
{
    prepare(text);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = uregex_findNext(m_regex, &status);
    // A failed search also reports false, so the status is read before "not found" is believed.
    if (U_FAILURE(status))
        return std::nullopt;
    // The typed empty optional fills the outer one; returning nullopt here would mean failure
    // instead.
    if (!found)
        return std::optional<Match>();
    const int32_t start = uregex_start(m_regex, 0, &status);
    const int32_t end = uregex_end(m_regex, 0, &status);
    return std::optional<Match>(Match { start, end });
}

} // namespace lectoria
