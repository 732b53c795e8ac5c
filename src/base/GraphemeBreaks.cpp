#include "base/GraphemeBreaks.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace lectoria {

namespace {

bool isASCII(QChar c) { return c.unicode() < 0x80; }

// ICU's character iterator over [start, end) of the text, start being a known boundary.
void appendICUBoundaries(icu::BreakIterator& iterator, QStringView text, qsizetype start, qsizetype end,
    std::vector<qsizetype>& out)
{
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.data() + start),
        static_cast<int64_t>(end - start), &status);
    iterator.setText(utext, status);
    if (U_FAILURE(status)) {
        // Fall back to code point boundaries rather than lose the text.
        for (qsizetype i = start + 1; i <= end; ++i)
            if (i == end || !text[i].isLowSurrogate())
                out.push_back(i);
    } else {
        for (int32_t b = iterator.next(); b != icu::BreakIterator::DONE; b = iterator.next())
            out.push_back(start + b);
    }
    utext_close(utext);
}

} // namespace

std::vector<qsizetype> GraphemeBreaks::compute(QStringView text)
{
    std::vector<qsizetype> out;
    out.reserve(static_cast<size_t>(text.size()) + 1);
    out.push_back(0);
    const qsizetype n = text.size();
    std::unique_ptr<icu::BreakIterator> iterator;
    qsizetype i = 0;
    while (i < n) {
        // Between two ASCII characters there is always a boundary, except inside CR LF; no ASCII
        // character extends, prepends or joins.
        if (isASCII(text[i]) && (i + 1 == n || isASCII(text[i + 1]))) {
            i += (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            out.push_back(i);
            continue;
        }
        // A stretch that involves non-ASCII text: hand it to ICU up to the next ASCII-ASCII boundary.
        qsizetype j = i + 1;
        while (j < n && !(isASCII(text[j - 1]) && isASCII(text[j]) && !(text[j - 1] == u'\r' && text[j] == u'\n')))
            ++j;
        if (!iterator) {
            UErrorCode status = U_ZERO_ERROR;
            iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status))
                iterator.reset();
        }
        if (iterator) {
            appendICUBoundaries(*iterator, text, i, j, out);
        } else {
            for (qsizetype k = i + 1; k <= j; ++k)
                if (k == j || !text[k].isLowSurrogate())
                    out.push_back(k);
        }
        i = j;
    }
    return out;
}

GraphemeBreaks::GraphemeBreaks(QStringView text)
    : m_offsets(compute(text))
    , m_characterAt(static_cast<size_t>(text.size()) + 1)
{
    for (size_t index = 0; index + 1 < m_offsets.size(); ++index)
        for (qsizetype o = m_offsets[index]; o < m_offsets[index + 1]; ++o)
            m_characterAt[static_cast<size_t>(o)] = static_cast<qsizetype>(index);
    m_characterAt[static_cast<size_t>(text.size())] = count();
}

qsizetype GraphemeBreaks::characterIndex(qsizetype utf16Offset) const
{
    return m_characterAt[static_cast<size_t>(utf16Offset)];
}

bool GraphemeBreaks::isBoundary(qsizetype utf16Offset) const
{
    return offset(characterIndex(utf16Offset)) == utf16Offset;
}

} // namespace lectoria
