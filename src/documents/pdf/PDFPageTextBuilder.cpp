#include "documents/pdf/PDFPageTextBuilder.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace lectoria::PDFPageTextBuilder {

namespace {

QRectF flipped(const QRectF& r, double pageHeight)
{
    return { r.x(), pageHeight - r.bottom(), r.width(), r.height() };
}

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Character boxes are per code point; a surrogate pair gets its character's box twice.
std::vector<QRectF> unitBounds(const Word& word, double pageHeight)
{
    std::vector<QRectF> units;
    if (word.characterBounds.empty())
        return units;
    units.reserve(static_cast<size_t>(word.text.size()));
    size_t character = 0;
    for (qsizetype i = 0; i < word.text.size(); ++i) {
        if (character >= word.characterBounds.size() || !isFinite(word.characterBounds[character]))
            return {};
        units.push_back(flipped(word.characterBounds[character], pageHeight));
        if (!(word.text.at(i).isHighSurrogate() && i + 1 < word.text.size() && word.text.at(i + 1).isLowSurrogate()))
            ++character;
    }
    if (character != word.characterBounds.size())
        return {};
    return units;
}

QRectF united(const QRectF& a, const QRectF& b)
{
    const double left = std::min(a.left(), b.left());
    const double top = std::min(a.top(), b.top());
    return { left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top };
}

// A word of one line, with its boxes in y-up page space.
struct PlacedWord {
    QString text;
    QRectF bounds;
    std::vector<QRectF> unitBounds;
    bool hasSpaceAfter = false;
};

// What a line's letters say of its direction: whether it holds right-to-left letters at all, and
// whether it was laid out as a right-to-left paragraph.
struct Direction {
    bool rightToLeft = false;
    bool rightToLeftParagraph = false;
};

char32_t scalarAt(const QString& text, qsizetype& i)
{
    char32_t scalar = text.at(i).unicode();
    if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        scalar = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        ++i;
    }
    return scalar;
}

enum class Strong { none, leftToRight, rightToLeft };

Strong strongDirection(char32_t scalar)
{
    switch (u_charDirection(static_cast<UChar32>(scalar))) {
    case U_LEFT_TO_RIGHT:
        return Strong::leftToRight;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
        return Strong::rightToLeft;
    default:
        return Strong::none;
    }
}

Direction directionOf(const QString& visual)
{
    // Hebrew is the first right-to-left script: most lines end their look here.
    if (std::none_of(visual.cbegin(), visual.cend(), [](QChar c) { return c.unicode() >= 0x0590; }))
        return {};
    qsizetype leftToRight = 0;
    qsizetype rightToLeft = 0;
    Strong leftmost = Strong::none;
    Strong rightmost = Strong::none;
    for (qsizetype i = 0; i < visual.size(); ++i) {
        const Strong strong = strongDirection(scalarAt(visual, i));
        if (strong == Strong::none)
            continue;
        (strong == Strong::leftToRight ? leftToRight : rightToLeft) += 1;
        if (leftmost == Strong::none)
            leftmost = strong;
        rightmost = strong;
    }
    if (rightToLeft == 0)
        return {};
    // A paragraph takes the direction of its first letter, which a right-to-left paragraph draws at
    // the right end of its line and a left-to-right one at the left end. When the two ends disagree
    // either reading is possible, and the more frequent letters decide.
    bool paragraph = rightToLeft > leftToRight;
    if (leftmost == rightmost)
        paragraph = rightmost == Strong::rightToLeft;
    return { true, paragraph };
}

// A run of left-to-right letters inside a right-to-left paragraph keeps the brackets that pair with
// one inside it (a command's closing brace drawn after its argument): the inverse algorithm sees
// such a bracket between a left-to-right letter and a right-to-left one and would move it across.
void keepPairedBracketsWithRuns(const QString& visual, std::vector<UBiDiLevel>& levels, UBiDiLevel paragraphLevel)
{
    const auto length = static_cast<qsizetype>(levels.size());
    const auto isNeutral = [&](qsizetype i) {
        switch (u_charDirection(visual.at(i).unicode())) {
        case U_WHITE_SPACE_NEUTRAL:
        case U_OTHER_NEUTRAL:
        case U_SEGMENT_SEPARATOR:
        case U_COMMON_NUMBER_SEPARATOR:
        case U_EUROPEAN_NUMBER_TERMINATOR:
        case U_EUROPEAN_NUMBER_SEPARATOR:
            return !visual.at(i).isSurrogate();
        default:
            return false;
        }
    };
    qsizetype start = 0;
    while (start < length) {
        const UBiDiLevel level = levels[static_cast<size_t>(start)];
        qsizetype end = start + 1;
        while (end < length && levels[static_cast<size_t>(end)] == level)
            ++end;
        if (level <= paragraphLevel || (level & 1) != 0) {
            start = end;
            continue;
        }
        // The run reads left to right: its unpaired opening brackets wait for their closing ones to the
        // right of it, its unpaired closing ones for their opening ones to the left.
        std::vector<UChar32> opened;
        std::vector<UChar32> unopened;
        for (qsizetype i = start; i < end; ++i) {
            const UChar32 unit = visual.at(i).unicode();
            const auto type
                = static_cast<UBidiPairedBracketType>(u_getIntPropertyValue(unit, UCHAR_BIDI_PAIRED_BRACKET_TYPE));
            if (type == U_BPT_OPEN)
                opened.push_back(u_getBidiPairedBracket(unit));
            else if (type == U_BPT_CLOSE && !opened.empty() && opened.back() == unit)
                opened.pop_back();
            else if (type == U_BPT_CLOSE)
                unopened.push_back(u_getBidiPairedBracket(unit));
        }
        qsizetype newEnd = end;
        for (qsizetype i = end; i < length && !opened.empty() && levels[static_cast<size_t>(i)] < level && isNeutral(i);
             ++i) {
            if (visual.at(i).unicode() == static_cast<char16_t>(opened.back())) {
                opened.pop_back();
                newEnd = i + 1;
            }
        }
        qsizetype newStart = start;
        for (qsizetype i = start - 1;
             i >= 0 && !unopened.empty() && levels[static_cast<size_t>(i)] < level && isNeutral(i); --i) {
            if (visual.at(i).unicode() == static_cast<char16_t>(unopened.front())) {
                unopened.erase(unopened.begin());
                newStart = i;
            }
        }
        for (qsizetype i = newStart; i < newEnd; ++i)
            levels[static_cast<size_t>(i)] = level;
        start = newEnd;
    }
}

// The engine reports a line's words, and each word's letters, as they stand on the page from left to
// right. For a line with right-to-left script that is not the order in which it is read: the inverse
// bidi algorithm gives the logical order, numbers kept in the order they are drawn. Result: for each
// unit of the logical text, the unit of `visual` it comes from, and whether it is mirrored (a
// parenthesis drawn in a right-to-left run). None when the line reads as it stands.
struct LogicalOrder {
    std::vector<int32_t> source;
    std::vector<bool> mirrored;
};

std::optional<LogicalOrder> logicalOrder(const QString& visual)
{
    const Direction direction = directionOf(visual);
    if (!direction.rightToLeft || visual.size() > INT32_MAX)
        return std::nullopt;
    const std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
    if (!bidi)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_NUMBERS_AS_L);
    const auto length = static_cast<int32_t>(visual.size());
    const UBiDiLevel paragraphLevel = direction.rightToLeftParagraph ? UBIDI_RTL : UBIDI_LTR;
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(visual.utf16()), length, paragraphLevel, nullptr, &status);
    if (U_FAILURE(status) || ubidi_getResultLength(bidi.get()) != length)
        return std::nullopt;
    const UBiDiLevel* resolved = ubidi_getLevels(bidi.get(), &status);
    if (U_FAILURE(status) || !resolved)
        return std::nullopt;
    std::vector<UBiDiLevel> levels(resolved, resolved + length);
    keepPairedBracketsWithRuns(visual, levels, paragraphLevel);
    // Reordering by levels undoes itself: applied to the drawn order it gives the reading order.
    LogicalOrder order;
    order.source.resize(static_cast<size_t>(length));
    ubidi_reorderVisual(levels.data(), length, order.source.data());
    order.mirrored.resize(order.source.size());
    for (size_t i = 0; i < order.source.size(); ++i) {
        const int32_t from = order.source[i];
        if (from < 0 || from >= length)
            return std::nullopt;
        order.mirrored[i] = (levels[static_cast<size_t>(from)] & 1) != 0;
    }
    // A surrogate pair keeps its two halves in order, also in a run read backwards.
    for (size_t i = 0; i + 1 < order.source.size(); ++i) {
        if (order.source[i + 1] == order.source[i] - 1 && visual.at(order.source[i]).isLowSurrogate()
            && visual.at(order.source[i + 1]).isHighSurrogate())
            std::swap(order.source[i], order.source[i + 1]);
    }
    for (size_t i = 0; i + 1 < order.source.size(); ++i) {
        const int32_t from = order.source[i];
        if (visual.at(from).isHighSurrogate() && order.source[i + 1] != from + 1)
            return std::nullopt;
    }
    return order;
}

// Appends one line to the page: its text in reading order, its range and bounds, and its words with
// the boxes of their own units.
void appendLine(PDFPageText& page, const std::vector<PlacedWord>& words)
{
    if (words.empty())
        return;
    QString visual;
    QRectF lineBounds = words.front().bounds;
    for (size_t w = 0; w < words.size(); ++w) {
        lineBounds = united(lineBounds, words[w].bounds);
        visual += words[w].text;
        if (words[w].hasSpaceAfter && w + 1 < words.size())
            visual += u' ';
    }

    const qint64 lineStart = page.text.size();
    const std::optional<LogicalOrder> order = logicalOrder(visual);
    if (!order) {
        page.text += visual;
        qint64 at = lineStart;
        for (const PlacedWord& word : words) {
            page.words.push_back({ { at, word.text.size() }, word.bounds, word.unitBounds });
            at += word.text.size() + (word.hasSpaceAfter ? 1 : 0);
        }
    } else {
        // Each word's units keep their boxes; a word whose units are no longer side by side (a word
        // box holding both directions) becomes one word per run of adjacent units.
        std::vector<int> wordOfUnit; // -1 for a space between words
        std::vector<qsizetype> unitInWord;
        wordOfUnit.reserve(static_cast<size_t>(visual.size()));
        unitInWord.reserve(static_cast<size_t>(visual.size()));
        for (size_t w = 0; w < words.size(); ++w) {
            for (qsizetype u = 0; u < words[w].text.size(); ++u) {
                wordOfUnit.push_back(static_cast<int>(w));
                unitInWord.push_back(u);
            }
            if (words[w].hasSpaceAfter && w + 1 < words.size()) {
                wordOfUnit.push_back(-1);
                unitInWord.push_back(0);
            }
        }
        QString logical(visual.size(), Qt::Uninitialized);
        for (size_t i = 0; i < order->source.size(); ++i) {
            const char16_t unit = visual.at(order->source[i]).unicode();
            logical[static_cast<qsizetype>(i)]
                = QChar(order->mirrored[i] && !QChar::isSurrogate(unit) ? char16_t(u_charMirror(unit)) : unit);
        }
        page.text += logical;
        size_t i = 0;
        while (i < order->source.size()) {
            const int word = wordOfUnit[static_cast<size_t>(order->source[i])];
            if (word < 0) {
                ++i;
                continue;
            }
            const PlacedWord& placed = words[static_cast<size_t>(word)];
            const size_t start = i;
            std::vector<QRectF> boxes;
            while (i < order->source.size() && wordOfUnit[static_cast<size_t>(order->source[i])] == word) {
                if (!placed.unitBounds.empty())
                    boxes.push_back(
                        placed.unitBounds[static_cast<size_t>(unitInWord[static_cast<size_t>(order->source[i])])]);
                ++i;
            }
            const auto length = static_cast<qint64>(i - start);
            QRectF bounds = placed.bounds;
            if (length < placed.text.size() && !boxes.empty()) {
                bounds = boxes.front();
                for (const QRectF& box : boxes)
                    bounds = united(bounds, box);
            }
            page.words.push_back({ { lineStart + static_cast<qint64>(start), length }, bounds, std::move(boxes) });
        }
    }
    // Spaces at the end of a line are no part of it.
    qsizetype end = page.text.size();
    while (end > lineStart && page.text.at(end - 1) == u' ')
        --end;
    page.text.truncate(end);
    page.lines.push_back({ { { lineStart, end - lineStart } }, lineBounds });
    page.text += u'\n';
}

} // namespace

PDFPageText build(const std::vector<Word>& words, double pageHeight)
{
    PDFPageText page;
    page.words.reserve(words.size());
    std::vector<PlacedWord> line;
    for (const Word& word : words) {
        // A word whose box is not finite (an absurd font size) has no place on the page.
        if (!word.text.isEmpty() && isFinite(word.bounds)) {
            const QRectF bounds = flipped(word.bounds, pageHeight);
            if (isFinite(bounds))
                line.push_back({ word.text, bounds, unitBounds(word, pageHeight), word.hasSpaceAfter });
        } else if (!line.empty() && word.hasSpaceAfter) {
            line.back().hasSpaceAfter = true;
        }
        if (word.endsLine) {
            appendLine(page, line);
            line.clear();
        }
    }
    appendLine(page, line);
    return page;
}

} // namespace lectoria::PDFPageTextBuilder
