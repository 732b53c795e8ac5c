#pragma once

#include "speech/OffsetRange.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

namespace lectoria {

// Cuts a reading text into the pieces that are synthesised one request at a time: whole paragraphs,
// then whole sentences, then runs of whole words, packed up to a size target in characters, and never
// longer than `hardCap` UTF-16 units. Pure and stateless.
class SpeechChunker {
public:
    // Half-open UTF-16 ranges into `text`, in text order; empty when the text is blank.
    static std::vector<OffsetRange> chunkSpans(QStringView text);

    static constexpr qint64 sizeTarget = 350;
    static constexpr qint64 cjkSizeTarget = 120;
    static constexpr double cjkShare = 0.3;
    static constexpr qint64 hardCap = 500;

    static constexpr std::array<char16_t, 3> ideographicTerminators { u'\u3002', u'\uFF01', u'\uFF1F' };
    static constexpr std::array<char16_t, 3> sentenceTerminators { u'.', u'!', u'?' };
    static constexpr std::array<char16_t, 8> closingMarks { u'\u300D', u'\u300F', u'\uFF09', u'\u3011', u'\u3009',
        u'\u300B', u'\u201D', u'\u2019' };

private:
    class Characters;

    // A stretch of the text between two character boundaries, as character indexes; since the
    // boundaries are looked up rather than walked, the index is both the position and the offset.
    struct Span {
        qint64 startOffset = 0;
        qint64 endOffset = 0;
        qint64 length() const { return endOffset - startOffset; }
    };

    class Packer;

    static qint64 chooseSizeTarget(QStringView text);
    static std::optional<Span> trimmedSpan(const Characters& text, Span span);
    static std::vector<Span> packSpans(const Characters& text, Span span, qint64 target);
    static std::vector<Span> splitParagraphs(const Characters& text, Span span);
    static std::vector<Span> splitSentences(const Characters& text, Span span);
    static std::vector<Span> packSentences(const Characters& text, Span span, qint64 target);
    static std::vector<Span> splitAtWhitespace(const Characters& text, Span span, qint64 target);
    static void capSpanLength(const Characters& text, Span span, std::vector<Span>& out);
    static std::vector<OffsetRange> utf16Spans(const Characters& text, const std::vector<Span>& spans);
};

} // namespace lectoria
