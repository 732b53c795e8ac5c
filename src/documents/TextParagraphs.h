#pragma once

#include <QStringView>

namespace lectoria {

// One paragraph of a text: it starts at `start`, its contents end before its terminator at
// `contentsEnd`, and the next paragraph starts at `end` (terminator included).
struct TextParagraph {
    qsizetype start = 0;
    qsizetype contentsEnd = 0;
    qsizetype end = 0;
};

// Paragraphs end at a line feed, a carriage return, CR LF or U+2029; a line separator (U+2028)
// does not end one. Calls `body` for each paragraph in order (none for an empty text).
template <typename Body> void forEachParagraph(QStringView text, Body body)
{
    qsizetype start = 0;
    const qsizetype length = text.size();
    while (start < length) {
        qsizetype at = start;
        while (at < length) {
            const char16_t c = text[at].unicode();
            if (c == u'\n' || c == u'\r' || c == u'\u2029')
                break;
            ++at;
        }
        qsizetype end = at;
        if (at < length) {
            end = at + 1;
            if (text[at] == u'\r' && end < length && text[end] == u'\n')
                ++end;
        }
        body(TextParagraph { start, at, end });
        start = end;
    }
}

} // namespace lectoria
