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

// What a line's letters say of its direction: whether it holds right-to-left letters at all, whether
// it was laid out as a right-to-left paragraph, and whether its letters leave no doubt of that.
struct Direction {
    bool rightToLeft = false;
    bool rightToLeftParagraph = false;
    bool settled = false;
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
    // either reading is possible: the page's other lines decide (see build), else the more frequent
    // letters.
    if (leftmost == rightmost)
        return { true, rightmost == Strong::rightToLeft, true };
    return { true, rightToLeft > leftToRight, false };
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

// How the producer named the brackets it drew mirrored, as far as the line shows: by their shape (so
// they are mirrored back), by the characters they stand for, or either way.
enum class BracketNames { shapes, characters, either };

// The engine reports a line's words, and each word's letters, as they stand on the page from left to
// right. For a line with right-to-left script that is not the order in which it is read. The reading
// order: for each unit of the logical text, the unit of the drawn text it comes from, and whether it
// is mirrored (a bracket drawn in a right-to-left run and named by its shape).
struct LogicalOrder {
    std::vector<int32_t> source;
    std::vector<bool> mirrored;
    BracketNames bracketNames = BracketNames::either;
};

// Ways of guessing the levels of a drawn line. No one way reads every line right: the inverse
// algorithm that keeps numbers in their drawn order reads a code point inside Arabic, the forward
// algorithm run over the drawn line reads a list of numbers, and that one with digits taken as Arabic
// numbers reads a range of them in an Arabic line.
enum class Guess { numbersAsDrawn, drawnAsLogical, digitsAsArabic };

UCharDirection U_CALLCONV digitsAsArabic(const void*, UChar32 scalar)
{
    return u_charDirection(scalar) == U_EUROPEAN_NUMBER ? U_ARABIC_NUMBER
                                                        : static_cast<UCharDirection>(U_BIDI_CLASS_DEFAULT);
}

using BidiPointer = std::unique_ptr<UBiDi, decltype(&ubidi_close)>;

BidiPointer openBidi()
{
    return { ubidi_open(), &ubidi_close };
}

std::optional<std::vector<UBiDiLevel>> guessedLevels(const QString& visual, UBiDiLevel paragraphLevel, Guess guess)
{
    const BidiPointer bidi = openBidi();
    if (!bidi)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (guess == Guess::numbersAsDrawn)
        ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_NUMBERS_AS_L);
    if (guess == Guess::digitsAsArabic)
        ubidi_setClassCallback(bidi.get(), digitsAsArabic, nullptr, nullptr, nullptr, &status);
    const auto length = static_cast<int32_t>(visual.size());
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(visual.utf16()), length, paragraphLevel, nullptr, &status);
    if (U_FAILURE(status) || ubidi_getResultLength(bidi.get()) != length)
        return std::nullopt;
    const UBiDiLevel* resolved = ubidi_getLevels(bidi.get(), &status);
    if (U_FAILURE(status) || !resolved)
        return std::nullopt;
    std::vector<UBiDiLevel> levels(resolved, resolved + length);
    if (guess == Guess::numbersAsDrawn)
        keepPairedBracketsWithRuns(visual, levels, paragraphLevel);
    return levels;
}

std::optional<LogicalOrder> orderOf(const QString& visual, const std::vector<UBiDiLevel>& levels)
{
    // Reordering by levels undoes itself: applied to the drawn order it gives the reading order.
    const auto length = static_cast<int32_t>(levels.size());
    LogicalOrder order;
    order.source.resize(levels.size());
    ubidi_reorderVisual(levels.data(), length, order.source.data());
    order.mirrored.resize(order.source.size());
    for (size_t i = 0; i < order.source.size(); ++i) {
        const int32_t from = order.source[i];
        if (from < 0 || from >= length)
            return std::nullopt;
        order.mirrored[i] = (levels[static_cast<size_t>(from)] & 1) != 0
            && u_charMirror(visual.at(from).unicode()) != visual.at(from).unicode();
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

// The line in reading order, its brackets as the order says or all as drawn.
QString logicalText(const QString& visual, const LogicalOrder& order, bool mirroring = true)
{
    QString logical(visual.size(), Qt::Uninitialized);
    for (size_t i = 0; i < order.source.size(); ++i) {
        const char16_t unit = visual.at(order.source[i]).unicode();
        logical[static_cast<qsizetype>(i)]
            = QChar(mirroring && order.mirrored[i] && !QChar::isSurrogate(unit) ? char16_t(u_charMirror(unit)) : unit);
    }
    return logical;
}

// Brackets of `text` that pair with none: openings never closed and closings never opened.
qsizetype unpairedBrackets(const QString& text)
{
    std::vector<UChar32> closings;
    qsizetype unpaired = 0;
    for (const QChar unit : text) {
        const auto type = static_cast<UBidiPairedBracketType>(
            u_getIntPropertyValue(unit.unicode(), UCHAR_BIDI_PAIRED_BRACKET_TYPE));
        if (type == U_BPT_OPEN)
            closings.push_back(u_getBidiPairedBracket(unit.unicode()));
        else if (type == U_BPT_CLOSE && !closings.empty() && closings.back() == unit.unicode())
            closings.pop_back();
        else if (type == U_BPT_CLOSE)
            ++unpaired;
    }
    return unpaired + static_cast<qsizetype>(closings.size());
}

void keepCharacters(LogicalOrder& order)
{
    std::fill(order.mirrored.begin(), order.mirrored.end(), false);
}

// Producers name a bracket drawn mirrored either by its shape or by the character it stands for, and
// only the first needs mirroring back: the brackets of a line are mirrored unless that leaves more of
// them unpaired than mirroring none.
void mirrorWhereBracketsPair(const QString& visual, LogicalOrder& order)
{
    order.bracketNames = BracketNames::either;
    if (std::none_of(order.mirrored.cbegin(), order.mirrored.cend(), [](bool mirrored) { return mirrored; }))
        return;
    const qsizetype unpairedMirrored = unpairedBrackets(logicalText(visual, order));
    const qsizetype unpairedKept = unpairedBrackets(logicalText(visual, order, false));
    if (unpairedKept < unpairedMirrored) {
        keepCharacters(order);
        order.bracketNames = BracketNames::characters;
    } else if (unpairedMirrored < unpairedKept) {
        order.bracketNames = BracketNames::shapes;
    }
}

// Whether the bidi algorithm lays `logical` out as `visual` was drawn, brackets whichever way round
// and marks on either side of their letters (producers place them both ways).
bool drawsAs(const QString& logical, UBiDiLevel paragraphLevel, const QString& visual)
{
    const BidiPointer bidi = openBidi();
    if (!bidi)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(logical.size());
    ubidi_setPara(
        bidi.get(), reinterpret_cast<const UChar*>(logical.utf16()), length, paragraphLevel, nullptr, &status);
    QString drawn(logical.size(), Qt::Uninitialized);
    const int32_t written
        = ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar*>(drawn.data()), length, 0, &status);
    if (U_FAILURE(status) || written != length)
        return false;
    const auto isMark = [](QChar unit) { return u_charDirection(unit.unicode()) == U_DIR_NON_SPACING_MARK; };
    const auto folded = [](QChar unit) { return std::min<UChar32>(unit.unicode(), u_charMirror(unit.unicode())); };
    qsizetype a = 0;
    qsizetype b = 0;
    while (true) {
        while (a < drawn.size() && isMark(drawn.at(a)))
            ++a;
        while (b < visual.size() && isMark(visual.at(b)))
            ++b;
        if (a == drawn.size() || b == visual.size())
            return a == drawn.size() && b == visual.size();
        if (drawn.at(a) != visual.at(b) && folded(drawn.at(a)) != folded(visual.at(b)))
            return false;
        ++a;
        ++b;
    }
}

// The first guess whose reading order the bidi algorithm draws as the line stands; the first guess
// when none does. None when the line reads as it stands.
std::optional<LogicalOrder> logicalOrder(const QString& visual, const Direction& direction)
{
    if (!direction.rightToLeft || visual.size() > INT32_MAX)
        return std::nullopt;
    const UBiDiLevel paragraphLevel = direction.rightToLeftParagraph ? UBIDI_RTL : UBIDI_LTR;
    std::optional<LogicalOrder> first;
    for (const Guess guess : { Guess::numbersAsDrawn, Guess::drawnAsLogical, Guess::digitsAsArabic }) {
        const std::optional<std::vector<UBiDiLevel>> levels = guessedLevels(visual, paragraphLevel, guess);
        std::optional<LogicalOrder> order = levels ? orderOf(visual, *levels) : std::nullopt;
        if (!order)
            continue;
        mirrorWhereBracketsPair(visual, *order);
        if (drawsAs(logicalText(visual, *order), paragraphLevel, visual))
            return order;
        if (!first)
            first = std::move(order);
    }
    return first;
}

// A line's words as drawn from left to right, a space after each word that has one.
QString visualText(const std::vector<PlacedWord>& words)
{
    qsizetype length = 0;
    for (const PlacedWord& word : words)
        length += word.text.size() + 1;
    QString visual;
    visual.reserve(length);
    for (size_t w = 0; w < words.size(); ++w) {
        visual += words[w].text;
        if (words[w].hasSpaceAfter && w + 1 < words.size())
            visual += u' ';
    }
    return visual;
}

// Appends one line to the page: its text in reading order, its range and bounds, and its words with
// the boxes of their own units.
void appendLine(PDFPageText& page, const std::vector<PlacedWord>& words, const QString& visual,
    const std::optional<LogicalOrder>& order)
{
    if (words.empty())
        return;
    QRectF lineBounds = words.front().bounds;
    for (const PlacedWord& word : words)
        lineBounds = united(lineBounds, word.bounds);

    const qint64 lineStart = page.text.size();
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
        page.text += logicalText(visual, *order);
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
    std::vector<std::vector<PlacedWord>> lines(1);
    for (const Word& word : words) {
        std::vector<PlacedWord>& line = lines.back();
        // A word whose box is not finite (an absurd font size) has no place on the page.
        if (!word.text.isEmpty() && isFinite(word.bounds)) {
            const QRectF bounds = flipped(word.bounds, pageHeight);
            if (isFinite(bounds))
                line.push_back({ word.text, bounds, unitBounds(word, pageHeight), word.hasSpaceAfter });
        } else if (!line.empty() && word.hasSpaceAfter) {
            line.back().hasSpaceAfter = true;
        }
        if (word.endsLine && !line.empty())
            lines.emplace_back();
    }
    std::vector<QString> visuals;
    std::vector<Direction> directions;
    visuals.reserve(lines.size());
    directions.reserve(lines.size());
    qsizetype rightToLeftParagraphs = 0;
    qsizetype leftToRightParagraphs = 0;
    for (const std::vector<PlacedWord>& line : lines) {
        visuals.push_back(visualText(line));
        directions.push_back(directionOf(visuals.back()));
        if (directions.back().rightToLeft && directions.back().settled)
            (directions.back().rightToLeftParagraph ? rightToLeftParagraphs : leftToRightParagraphs) += 1;
    }
    // A line whose two ends disagree (a Latin command ending a Persian sentence) is most likely laid
    // out as the page's other lines of both scripts are.
    for (Direction& direction : directions) {
        if (direction.rightToLeft && !direction.settled && rightToLeftParagraphs != leftToRightParagraphs)
            direction.rightToLeftParagraph = rightToLeftParagraphs > leftToRightParagraphs;
    }
    std::vector<std::optional<LogicalOrder>> orders;
    orders.reserve(lines.size());
    qsizetype namedByShape = 0;
    qsizetype namedByCharacter = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        orders.push_back(logicalOrder(visuals[l], directions[l]));
        if (orders.back() && orders.back()->bracketNames != BracketNames::either)
            (orders.back()->bracketNames == BracketNames::shapes ? namedByShape : namedByCharacter) += 1;
    }
    // A line whose brackets pair neither way (a numbered item's "1)", a parenthesis closed on the next
    // line) is named as the page's other lines are.
    for (std::optional<LogicalOrder>& order : orders) {
        if (order && order->bracketNames == BracketNames::either && namedByCharacter > namedByShape)
            keepCharacters(*order);
    }
    qsizetype length = 0;
    for (const QString& visual : visuals)
        length += visual.size() + 1;
    page.text.reserve(length);
    page.lines.reserve(lines.size());
    for (size_t l = 0; l < lines.size(); ++l)
        appendLine(page, lines[l], visuals[l], orders[l]);
    return page;
}

} // namespace lectoria::PDFPageTextBuilder
