/*
 * Splits UTF-16 text into user-perceived characters, using ICU only where non-ASCII text or a CR
 * LF makes the answer less than obvious. Whole-text work goes through forEachCharacter, which
 * hands mixed stretches to appendICUGraphemeBoundaries; single steps from a known boundary go
 * through icuBoundary. Both share one iterator per thread and give it new text before each use. If
 * ICU fails, both fall back to code point boundaries.
 */
#include "base/GraphemeBreaks.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace lectoria {

namespace {

// Creating an iterator is costly; keep one per thread.
icu::BreakIterator* characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failed creation is kept as null for the thread's lifetime, so callers must test the
        // pointer.
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    return iterator.get();
}

bool isASCIIPair(QStringView text, qsizetype first)
{
    // Two ASCII characters always have a boundary between them, except CR LF.
    return text[first].unicode() < 0x80 && text[first + 1].unicode() < 0x80
        && !(text[first] == u'\r' && text[first + 1] == u'\n');
}

// ICU's boundary next to `offset` on the whole text: `following` or `preceding`.
qsizetype icuBoundary(QStringView text, qsizetype offset, bool after)
{
    icu::BreakIterator* iterator = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = nullptr;
    int32_t found = icu::BreakIterator::DONE;
    if (iterator) {
        utext = utext_openUChars(
            nullptr, reinterpret_cast<const UChar*>(text.data()), static_cast<int64_t>(text.size()), &status);
        // The iterator still refers to the text of its previous use, so it must be given this one
        // before it is asked anything.
        iterator->setText(utext, status);
        if (U_SUCCESS(status))
            found = after ? iterator->following(static_cast<int32_t>(offset))
                          : iterator->preceding(static_cast<int32_t>(offset));
    }
    if (utext)
        utext_close(utext);
    if (found != icu::BreakIterator::DONE)
        return found;
    // Code point boundaries rather than none.
    qsizetype at = after ? offset + 1 : offset - 1;
    // Never stop inside a surrogate pair: stepping forward from 0 over a pair first gives 1, then
    // 2.
    if (at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
        at += after ? 1 : -1;
    return std::clamp<qsizetype>(at, 0, text.size());
}

} // namespace

qsizetype GraphemeBreaks::previousBoundary(QStringView text, qsizetype offset)
{
    if (offset <= 1)
        return 0;
    // The pair tested is the two units before `offset`: in "ab" with offset 2 the boundary between
    // them is 1. For CR LF the test fails and ICU steps over both.
    if (isASCIIPair(text, offset - 2))
        return offset - 1;
    return icuBoundary(text, offset, false);
}

qsizetype GraphemeBreaks::nextBoundary(QStringView text, qsizetype offset)
{
    // At most one unit is left, so the end is the only boundary ahead, and isASCIIPair below can
    // read two units.
    if (offset + 1 >= text.size())
        return text.size();
    if (isASCIIPair(text, offset))
        return offset + 1;
    return icuBoundary(text, offset, true);
}

namespace detail {

void appendICUGraphemeBoundaries(QStringView text, qsizetype start, qsizetype end, std::vector<qsizetype>& out)
{
    icu::BreakIterator* iterator = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = nullptr;
    if (iterator) {
        utext = utext_openUChars(
            nullptr, reinterpret_cast<const UChar*>(text.data() + start), static_cast<int64_t>(end - start), &status);
        iterator->setText(utext, status);
    }
    if (!iterator || U_FAILURE(status)) {
        // Fall back to code point boundaries rather than lose the text.
        for (qsizetype i = start + 1; i <= end; ++i)
            if (i == end || !text[i].isLowSurrogate())
                out.push_back(i);
    } else {
        // ICU counts from the start of the stretch, so `start` is added back: 2 in a stretch
        // starting at 5 is offset 7. The first next() already passes 0, so only ends are appended.
        for (int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next())
            out.push_back(start + b);
    }
    if (utext)
        utext_close(utext);
}

} // namespace detail

std::vector<qsizetype> GraphemeBreaks::compute(QStringView text)
{
    std::vector<qsizetype> out;
    out.reserve(static_cast<size_t>(text.size()) + 1);
    // The leading 0 keeps the list one longer than the number of characters, which count() relies
    // on; empty text gives just 0 and a count of 0.
    out.push_back(0);
    forEachCharacter(text, [&out](qsizetype, qsizetype end) { out.push_back(end); });
    return out;
}

GraphemeBreaks::GraphemeBreaks(QStringView text)
    : m_offsets(compute(text))
    , m_characterAt(static_cast<size_t>(text.size()) + 1)
{
    // Every unit of a character maps to its index. "a\r\nb" has offsets 0, 1, 3, 4, so its units
    // map to 0, 1, 1, 2, and the extra last slot holds 3, the count.
    for (size_t index = 0; index + 1 < m_offsets.size(); ++index)
        for (qsizetype o = m_offsets[index]; o < m_offsets[index + 1]; ++o)
            m_characterAt[static_cast<size_t>(o)] = static_cast<qsizetype>(index);
    m_characterAt[static_cast<size_t>(text.size())] = count();
}

qsizetype GraphemeBreaks::prefixLength(QStringView text, qsizetype count)
{
    if (count <= 0)
        return 0;
    // Whether a boundary lies before a position depends only on the text up to the character after
    // it, so every boundary short of a window's end is final; only the end itself may be a cut.
    qsizetype window = std::min(text.size(), std::max<qsizetype>(count * 4, 64));
    for (;;) {
        // A window must not end between the halves of a surrogate pair, or ICU would see a lone
        // half.
        if (window < text.size() && text[window - 1].isHighSurrogate())
            ++window;
        const bool whole = window >= text.size();
        qsizetype seen = 0;
        qsizetype result = -1;
        forEachCharacter(text.first(window), [&](qsizetype, qsizetype end) {
            // A character ending at the window's edge may continue beyond it, so it is not counted
            // unless the window is the whole text. Visits after the result is found are ignored.
            if (result >= 0 || (end == window && !whole))
                return;
            if (++seen == count)
                result = end;
        });
        if (result >= 0)
            return result;
        if (whole)
            return text.size();
        // Too few settled characters, as with long combining sequences: count again from the start
        // in a window twice as large.
        window = std::min(text.size(), window * 2);
    }
}

qsizetype GraphemeBreaks::characterIndex(qsizetype utf16Offset) const
{
    return m_characterAt[static_cast<size_t>(utf16Offset)];
}

bool GraphemeBreaks::isBoundary(qsizetype utf16Offset) const
{
    // The character containing the offset must start there. In "a\r\nb", offset 2 lies in
    // character 1, which starts at 1, so it is no boundary. The offset must be within 0 to the
    // text's length.
    return offset(characterIndex(utf16Offset)) == utf16Offset;
}

} // namespace lectoria
