/*
 * Cuts a text into ranges of a size fit for synthesis. The text is first split into whole
 * characters with class flags, and the share of CJK characters selects the target size. Paragraphs
 * are then packed together up to that target, and one that is too long is broken into sentences, a
 * long sentence into words, and a long word into slices. A last pass limits each piece in UTF-16
 * units. Spans count characters throughout and become UTF-16 offsets only at the end.
 */
#include "speech/SpeechChunker.h"

#include "base/GraphemeBreaks.h"
#include "base/Unicode.h"

#include <QChar>
#include <QList>

#include <algorithm>

namespace lectoria {

namespace {

// Includes the no-break spaces and the zero-width space U+200B. Every newline scalar below is also
// blank, so trimming a span removes its line breaks too.
bool isBlankScalar(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isNewlineScalar(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Titlecase letters such as U+01C5 count as well. Scripts without case never match, so they cannot
// start a new sentence after a sentence terminator.
bool isUppercaseScalar(char32_t c)
{
    if (c < 0x80)
        return c >= U'A' && c <= U'Z';
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase;
}

// Kana, ideographs and Hangul syllables. CJK punctuation such as U+3002 lies outside these ranges,
// so it adds to the characters counted but not to the CJK share.
bool isCJKScalar(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// One of the chunker's constant sets, compared as whole characters: a character belongs to it when it
// is canonically equivalent to a member, so U+232A counts as the closing mark U+3009.
class CharacterSet {
public:
    template <size_t N> explicit CharacterSet(const std::array<char16_t, N>& members)
    {
        // Equivalents of one unit are kept apart from longer ones, so that testing a single unit
        // compares numbers and not strings.
        for (const char16_t member : members) {
            for (const QString& form : unicode::canonicalEquivalents(QStringView(&member, 1))) {
                if (form.size() == 1)
                    m_units.push_back(form.front().unicode());
                else
                    m_longer.push_back(form);
            }
        }
    }

    bool contains(char16_t unit) const { return std::find(m_units.begin(), m_units.end(), unit) != m_units.end(); }
    bool contains(QStringView character) const
    {
        if (character.size() == 1)
            return contains(character.front().unicode());
        return std::find(m_longer.begin(), m_longer.end(), character) != m_longer.end();
    }

private:
    std::vector<char16_t> m_units;
    std::vector<QString> m_longer;
};

// The set is built at the first call and then shared; initialisation of a local static is
// thread-safe. The two functions below work alike.
const CharacterSet& ideographicTerminatorSet()
{
    static const CharacterSet set(SpeechChunker::ideographicTerminators);
    return set;
}

const CharacterSet& sentenceTerminatorSet()
{
    static const CharacterSet set(SpeechChunker::sentenceTerminators);
    return set;
}

const CharacterSet& closingMarkSet()
{
    static const CharacterSet set(SpeechChunker::closingMarks);
    return set;
}

// Bits, because a character can have several classes: a line feed is blank and newline, which
// makes 3.
enum Flag : quint8 {
    blank = 1,
    newline = 2,
    uppercase = 4,
    ideographicTerminator = 8,
    sentenceTerminator = 16,
    closingMark = 32,
};

} // namespace

// The characters of the text with their classes, computed once so that every step looks them up.
class SpeechChunker::Characters {
public:
    // The offsets hold one more element than there are characters, the last being the end of the
    // text. The subtraction needs at least one offset, even for an empty text.
    explicit Characters(QStringView text)
        : m_offsets(GraphemeBreaks::compute(text))
        , m_flags(m_offsets.size() - 1)
    {
        for (size_t i = 0; i < m_flags.size(); ++i)
            m_flags[i] = classify(text.sliced(m_offsets[i], m_offsets[i + 1] - m_offsets[i]));
    }

    qint64 count() const { return static_cast<qint64>(m_flags.size()); }
    // The index may equal count(), which gives the length of the text; exclusive span ends rely on
    // this.
    qint64 utf16Offset(qint64 index) const { return m_offsets[static_cast<size_t>(index)]; }
    qint64 utf16Width(qint64 index) const { return utf16Offset(index + 1) - utf16Offset(index); }
    bool has(qint64 index, Flag flag) const { return (m_flags[static_cast<size_t>(index)] & flag) != 0; }
    bool isBlank(qint64 index) const { return has(index, blank); }
    bool hasNonBlank() const
    {
        return std::any_of(m_flags.begin(), m_flags.end(), [](quint8 flags) { return (flags & blank) == 0; });
    }

private:
    static quint8 classify(QStringView character)
    {
        if (character.size() == 1) {
            const char16_t c = character[0].unicode();
            quint8 flags = 0;
            if (isBlankScalar(c))
                flags |= blank;
            if (isNewlineScalar(c))
                flags |= newline;
            if (isUppercaseScalar(c))
                flags |= uppercase;
            if (ideographicTerminatorSet().contains(c))
                flags |= ideographicTerminator;
            if (sentenceTerminatorSet().contains(c))
                flags |= sentenceTerminator;
            if (closingMarkSet().contains(c))
                flags |= closingMark;
            return flags;
        }
        // Several units: blank and newline need all of the scalars, uppercase any.
        bool allBlank = true;
        // CR LF as one character is blank and a single newline, so one such line end does not pass
        // for a paragraph break.
        bool allNewline = true;
        bool anyUppercase = false;
        for (char32_t scalar : character.toUcs4()) {
            allBlank = allBlank && isBlankScalar(scalar);
            allNewline = allNewline && isNewlineScalar(scalar);
            // A capital followed by a combining accent is still uppercase.
            anyUppercase = anyUppercase || isUppercaseScalar(scalar);
        }
        auto flags = quint8((allBlank ? blank : 0) | (allNewline ? newline : 0) | (anyUppercase ? uppercase : 0));
        if (ideographicTerminatorSet().contains(character))
            flags |= ideographicTerminator;
        if (sentenceTerminatorSet().contains(character))
            flags |= sentenceTerminator;
        if (closingMarkSet().contains(character))
            flags |= closingMark;
        return flags;
    }

    // Must stay declared before the flags, whose size is computed from it during construction.
    std::vector<qsizetype> m_offsets;
    std::vector<quint8> m_flags;
};

// Greedy packing: a span joins the current piece while the piece, the stretch between them included,
// stays within the target.
class SpeechChunker::Packer {
public:
    Packer(qint64 target, std::vector<Span>& out)
        : m_target(target)
        , m_out(out)
    {
    }

    // Spans must come in text order. With a target of 10, 0 to 4 and 5 to 9 merge into 0 to 9;
    // then 10 to 14 would make 14, so 0 to 9 is written out and a new piece begins. A single span
    // over the target is kept whole.
    void feed(Span span)
    {
        if (!m_current) {
            m_current = span;
        } else if (span.endOffset - m_current->startOffset > m_target) {
            m_out.push_back(*m_current);
            m_current = span;
        } else {
            m_current->endOffset = span.endOffset;
        }
    }

    // Needed after the last span, or the open piece is lost, and before a caller appends to the
    // same output itself, or the order breaks.
    void flush()
    {
        if (m_current)
            m_out.push_back(*m_current);
        m_current.reset();
    }

private:
    qint64 m_target;
    std::vector<Span>& m_out;
    std::optional<Span> m_current;
};

std::vector<OffsetRange> SpeechChunker::chunkSpans(QStringView text)
{
    const Characters characters(text);
    // A blank text gives no chunks at all.
    if (!characters.hasNonBlank())
        return {};
    const qint64 target = chooseSizeTarget(text);
    std::vector<Span> capped;
    for (const Span& span : packSpans(characters, Span { 0, characters.count() }, target))
        capSpanLength(characters, span, capped);
    return utf16Spans(characters, capped);
}

qint64 SpeechChunker::chooseSizeTarget(QStringView text)
{
    qint64 counted = 0;
    qint64 cjk = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t scalar = text[i].unicode();
        // A surrogate pair is read as one scalar and counted once; an unpaired surrogate is
        // counted by itself.
        if (QChar::isHighSurrogate(scalar) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (isBlankScalar(scalar))
            continue;
        ++counted;
        if (isCJKScalar(scalar))
            ++cjk;
    }
    // Blanks are left out of the share, so spacing does not sway the choice. A text with nothing
    // counted takes the ordinary target.
    if (counted > 0 && static_cast<double>(cjk) / static_cast<double>(counted) >= cjkShare)
        return cjkSizeTarget;
    return sizeTarget;
}

// With blanks at 0 and 3, the span 0 to 4 becomes 1 to 3. A span of blanks only gives none, so
// callers never store an empty piece.
std::optional<SpeechChunker::Span> SpeechChunker::trimmedSpan(const Characters& text, Span span)
{
    while (span.startOffset < span.endOffset && text.isBlank(span.startOffset))
        ++span.startOffset;
    while (span.endOffset > span.startOffset && text.isBlank(span.endOffset - 1))
        --span.endOffset;
    if (span.startOffset >= span.endOffset)
        return std::nullopt;
    return span;
}

std::vector<SpeechChunker::Span> SpeechChunker::packSpans(const Characters& text, Span span, qint64 target)
{
    std::vector<Span> out;
    // A span that already fits is kept in one piece, paragraph breaks included.
    if (span.length() <= target) {
        if (auto trimmed = trimmedSpan(text, span))
            out.push_back(*trimmed);
        return out;
    }
    Packer packer(target, out);
    for (const Span& paragraph : splitParagraphs(text, span)) {
        if (paragraph.length() > target) {
            // The pieces go through the same packer as whole paragraphs, so the end of a long
            // paragraph can share a chunk with the short one after it.
            for (const Span& piece : packSentences(text, paragraph, target))
                packer.feed(piece);
        } else {
            packer.feed(paragraph);
        }
    }
    packer.flush();
    return out;
}

// Only two or more newline characters in direct succession separate paragraphs; a space between
// two line breaks resets the run. With newlines at 1 and 2 and letters at 0 and 3, the result is 0
// to 1 and 3 to 4.
std::vector<SpeechChunker::Span> SpeechChunker::splitParagraphs(const Characters& text, Span span)
{
    std::vector<Span> out;
    qint64 paragraphStart = span.startOffset;
    qint64 runStart = 0;
    qint64 runLength = 0;
    for (qint64 i = span.startOffset; i < span.endOffset; ++i) {
        if (text.has(i, newline)) {
            if (runLength == 0)
                runStart = i;
            ++runLength;
            continue;
        }
        if (runLength >= 2) {
            // When nothing but blanks precedes the run, the start stays put and later trimming
            // drops them.
            if (auto paragraph = trimmedSpan(text, Span { paragraphStart, runStart })) {
                out.push_back(*paragraph);
                paragraphStart = i;
            }
        }
        runLength = 0;
    }
    if (auto paragraph = trimmedSpan(text, Span { paragraphStart, span.endOffset }))
        out.push_back(*paragraph);
    return out;
}

// An ideographic terminator ends a sentence at once. Any other terminator needs a blank and then
// an uppercase character after it, so decimals and most abbreviations do not split.
std::vector<SpeechChunker::Span> SpeechChunker::splitSentences(const Characters& text, Span span)
{
    std::vector<Span> out;
    const auto emit = [&](qint64 start, qint64 end) {
        if (auto sentence = trimmedSpan(text, Span { start, end }))
            out.push_back(*sentence);
    };
    qint64 sentenceStart = span.startOffset;
    qint64 i = span.startOffset;
    while (i < span.endOffset) {
        // Tested first, so a character in both sets follows the ideographic rule. Closing marks
        // right after it stay with the sentence they end.
        if (text.has(i, ideographicTerminator)) {
            ++i;
            while (i < span.endOffset && text.has(i, closingMark))
                ++i;
            emit(sentenceStart, i);
            sentenceStart = i;
            continue;
        }
        if (text.has(i, sentenceTerminator)) {
            ++i;
            while (i < span.endOffset && text.has(i, sentenceTerminator))
                ++i;
            qint64 next = i;
            while (next < span.endOffset && text.isBlank(next))
                ++next;
            // With a terminator at 2, a blank at 3 and a capital at 4, the sentence 0 to 4 is
            // trimmed to 0 to 3 and the next one starts at 4. Without a blank, `next` equals `i`
            // and nothing is cut.
            if (next > i && next < span.endOffset && text.has(next, uppercase)) {
                emit(sentenceStart, next);
                sentenceStart = next;
                i = next;
            }
            continue;
        }
        ++i;
    }
    // Text after the last cut is a sentence even without a terminator.
    emit(sentenceStart, span.endOffset);
    return out;
}

std::vector<SpeechChunker::Span> SpeechChunker::packSentences(const Characters& text, Span span, qint64 target)
{
    std::vector<Span> out;
    Packer packer(target, out);
    for (const Span& sentence : splitSentences(text, span)) {
        if (sentence.length() > target) {
            // The open piece must be written before the word pieces are appended. Those bypass the
            // packer, so a following sentence does not join the last of them.
            packer.flush();
            for (const Span& piece : splitAtWhitespace(text, sentence, target))
                out.push_back(piece);
        } else {
            packer.feed(sentence);
        }
    }
    packer.flush();
    return out;
}

// Packs words up to the target. Blanks between packed words stay inside the piece, while those
// between pieces belong to none.
std::vector<SpeechChunker::Span> SpeechChunker::splitAtWhitespace(const Characters& text, Span span, qint64 target)
{
    std::vector<Span> out;
    Packer packer(target, out);
    qint64 i = span.startOffset;
    while (i < span.endOffset) {
        if (text.isBlank(i)) {
            ++i;
            continue;
        }
        Span word { i, i };
        while (word.endOffset < span.endOffset && !text.isBlank(word.endOffset))
            ++word.endOffset;
        i = word.endOffset;
        if (word.length() <= target) {
            packer.feed(word);
            continue;
        }
        packer.flush();
        // A word of 12 characters with a target of 5 gives slices of 5, 5 and 2. Cuts fall between
        // characters, never inside one.
        for (qint64 start = word.startOffset; start < word.endOffset; start += target)
            out.push_back(Span { start, std::min(start + target, word.endOffset) });
    }
    packer.flush();
    return out;
}

// Needed because the target counts characters, and one character can take many UTF-16 units. Cuts
// at the latest blank if there is one. With a cap of 10, a blank at 4 and 12 single units, the
// pieces are 0 to 4 and, after trimming, 5 to 12.
void SpeechChunker::capSpanLength(const Characters& text, Span span, std::vector<Span>& out)
{
    if (text.utf16Offset(span.endOffset) - text.utf16Offset(span.startOffset) <= hardCap) {
        out.push_back(span);
        return;
    }
    const auto emit = [&](qint64 start, qint64 end) {
        if (auto piece = trimmedSpan(text, Span { start, end }))
            out.push_back(*piece);
    };
    struct Break {
        qint64 offset;
        qint64 lengthBefore;
    };
    qint64 pieceStart = span.startOffset;
    qint64 pieceLength = 0;
    std::optional<Break> lastBreak;
    for (qint64 i = span.startOffset; i < span.endOffset; ++i) {
        const qint64 width = text.utf16Width(i);
        // A character that alone exceeds the cap is kept whole, so such a piece may be longer than
        // the cap.
        if (pieceLength > 0 && pieceLength + width > hardCap) {
            qint64 cut = i;
            qint64 restLength = 0;
            // A blank at the very start of the piece is no use: cutting there would give an empty
            // piece and shorten nothing.
            if (lastBreak && lastBreak->lengthBefore > 0) {
                cut = lastBreak->offset;
                restLength = pieceLength - lastBreak->lengthBefore;
            }
            emit(pieceStart, cut);
            pieceStart = cut;
            pieceLength = restLength;
            lastBreak.reset();
            // A wide character may not fit even after the cut. With a cap of 10, a rest of 9 and a
            // width of 4, the rest is written out too and a new piece starts at this character.
            if (restLength > 0 && restLength + width > hardCap) {
                emit(cut, i);
                pieceStart = i;
                pieceLength = 0;
            }
        }
        // Recorded before the width is added, so the length before the break leaves out the blank
        // itself.
        if (text.isBlank(i))
            lastBreak = Break { i, pieceLength };
        pieceLength += width;
    }
    emit(pieceStart, span.endOffset);
}

// If the first character takes two units and the second one, the span 0 to 2 becomes 0 to 3.
std::vector<OffsetRange> SpeechChunker::utf16Spans(const Characters& text, const std::vector<Span>& spans)
{
    std::vector<OffsetRange> ranges;
    ranges.reserve(spans.size());
    for (const Span& span : spans)
        ranges.push_back(OffsetRange { text.utf16Offset(span.startOffset), text.utf16Offset(span.endOffset) });
    return ranges;
}

} // namespace lectoria
