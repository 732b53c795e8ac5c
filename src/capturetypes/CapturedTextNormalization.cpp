/*
 * Turns hard-wrapped text into paragraphs. `normalizeCapturedText` works on a copy with LF line
 * ends; `forEachBlock` cuts it into runs of non-blank lines, and `joinLines` makes each run one
 * string, either joined as prose or kept line by line. That choice rests on the line classifiers,
 * which read lines through `Characters` so that lengths count graphemes. `lineEndHyphenations`
 * walks the same text for the words a caller may decide on, and builds its keys with the function
 * `joinLines` uses to look them up. Lines are passed around as views, so the text they were cut
 * from must outlive them.
 */
#include "capturetypes/CapturedTextNormalization.h"

#include "base/GraphemeBreaks.h"
#include "base/Unicode.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

namespace lectoria {

namespace {

// --- Character classes, by a character's first code point ---

bool isLetter(char32_t c)
{
    // ASCII is answered directly here and in the tests below; other code points go to an ICU
    // property lookup.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool isNumber(char32_t c)
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    // Any numeric type counts, not just decimal digits, so "②." opens a list item as "2." does.
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLowercase(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool isWhiteSpace(char32_t c)
{
    return unicode::isWhiteSpace(c);
}

// Zs and the tab.
bool isTrimmedWhiteSpace(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || c == '\t';
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// The other Z categories and LF, VT, FF, CR, NEL besides.
bool isTrimmedWhiteSpaceOrLineBreak(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= '\t' && c <= '\r');
    // NEL is a control character by category, so the test below would miss it.
    if (c == 0x85)
        return true;
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Works on code points, not graphemes, and returns a view into `text`. For " \tab " the loops stop
// at start 2 and end 4, giving "ab"; a text with nothing to keep gives an empty view.
template <typename Predicate> QStringView trimmedBy(QStringView text, Predicate trimmed)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        const char32_t c = unicode::firstScalar(text.sliced(start, end - start));
        if (!trimmed(c))
            break;
        start += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    while (end > start) {
        // A low surrogate is taken together with the high one before it, so the pair is judged as
        // one code point. `at > start` keeps the look-back inside what is left.
        qsizetype at = end - 1;
        if (text[at].isLowSurrogate() && at > start && text[at - 1].isHighSurrogate())
            --at;
        if (!trimmed(unicode::firstScalar(text.sliced(at, end - at))))
            break;
        end = at;
    }
    return text.sliced(start, end - start);
}

// A text's characters, their boundaries found once. A line of ASCII alone (CR aside) has one
// character per code unit, and needs no search.
class Characters {
public:
    explicit Characters(QStringView text)
        : m_text(text)
    {
        // One code unit outside ASCII is enough to need the search, since it may combine with its
        // neighbours. CR needs it too, because CR LF is a single grapheme.
        for (const QChar c : text) {
            if (c.unicode() >= 0x80 || c == u'\r') {
                m_bounds = GraphemeBreaks::compute(text);
                m_simple = false;
                break;
            }
        }
    }

    QStringView text() const { return m_text; }
    // One character per code unit.
    bool isSimple() const { return m_simple; }
    qsizetype count() const { return m_simple ? m_text.size() : static_cast<qsizetype>(m_bounds.size()) - 1; }
    qsizetype start(qsizetype index) const { return m_simple ? index : m_bounds[static_cast<size_t>(index)]; }
    qsizetype end(qsizetype index) const { return start(index + 1); }
    QStringView at(qsizetype index) const { return m_text.sliced(start(index), end(index) - start(index)); }
    char32_t scalar(qsizetype index) const
    {
        return m_simple ? m_text[index].unicode() : unicode::firstScalar(at(index));
    }
    // Whether the character is `c` alone.
    bool is(qsizetype index, char16_t c) const
    {
        const qsizetype from = start(index);
        // The length test rules out a cluster that merely begins with `c`, such as a hyphen
        // carrying a combining mark.
        return end(index) - from == 1 && m_text[from] == c;
    }

private:
    QStringView m_text;
    bool m_simple = true;
    // Each character's start plus the end of the text, so `end(i)` can read entry i + 1 and the
    // count is one less than the size. Left empty while `m_simple` holds.
    std::vector<qsizetype> m_bounds;
};

bool isBullet(const Characters& line, qsizetype index)
{
    static const char16_t bullets[]
        = { u'\u2022', u'\u25CF', u'\u25E6', u'\u25AA', u'\u25AB', u'\u2023', u'\u2043', u'-', u'\u2013' };
    for (char16_t bullet : bullets)
        if (line.is(index, bullet))
            return true;
    return false;
}

// Only the last character that is not white space counts: "Done. " ends a sentence, "(done.)" does
// not, and neither does a blank line.
bool endsSentence(const Characters& line)
{
    for (qsizetype i = line.count() - 1; i >= 0; --i) {
        if (isWhiteSpace(line.scalar(i)))
            continue;
        return line.is(i, u'.') || line.is(i, u'!') || line.is(i, u'?');
    }
    return false;
}

// A label is the text before the first colon: 1 to 28 letters, white space, slashes or hyphens,
// with something after the colon. "Date: 5 May" passes; "12:30 train" fails on its digits and
// "Note:" on its missing value.
bool isLabelLine(const Characters& line)
{
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.count(); ++i) {
        if (line.is(i, u':')) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return false;
    const QStringView text = line.text();
    // The colon's position is a character index; `start` and `end` turn it into the code unit
    // offsets that slicing needs.
    const Characters label(capturedtext::trimmedWhiteSpace(text.first(line.start(colon))));
    const QStringView value = capturedtext::trimmedWhiteSpace(text.sliced(line.end(colon)));
    if (label.count() == 0 || value.isEmpty() || label.count() > 28)
        return false;
    for (qsizetype i = 0; i < label.count(); ++i) {
        const char32_t c = label.scalar(i);
        if (!isLetter(c) && !isWhiteSpace(c) && !label.is(i, u'/') && !label.is(i, u'-'))
            return false;
    }
    return true;
}

bool isListItemStart(const Characters& line)
{
    if (line.count() == 0)
        return false;
    // A bullet is enough by itself, whatever follows it; the numbered and lettered forms below
    // also look at the third character.
    if (isBullet(line, 0))
        return true;
    if (line.count() < 2)
        return false;
    // White space must follow the marker if anything does, so "1. Fill" is an item but "1.5 kg" is
    // not.
    const bool thirdAllows = line.count() == 2 || isWhiteSpace(line.scalar(2));
    if (!thirdAllows)
        return false;
    if (isNumber(line.scalar(0)) && (line.is(1, u'.') || line.is(1, u')')))
        return true;
    // A letter needs the bracket, so "a) Fill" is an item while a line opening with an initial, as
    // in "A. Smith", stays prose.
    return isLetter(line.scalar(0)) && line.is(1, u')');
}

// Characters other than letters are skipped, but one lowercase letter rules the line out. "ANNEX
// 2" passes with five letters; "FAQ" has only three, below the four required.
bool isUppercaseHeading(const Characters& line)
{
    if (line.count() > 80)
        return false;
    qsizetype letters = 0;
    for (qsizetype i = 0; i < line.count(); ++i) {
        const char32_t c = line.scalar(i);
        if (!isLetter(c))
            continue;
        if (isLowercase(c))
            return false;
        ++letters;
    }
    return letters >= 4;
}

bool isTableLikeLine(const Characters& line)
{
    // A tab or two spaces in a row read as a column gap, whatever the line's length. On a simple
    // line characters are code units, so a plain search gives the answer of the loop.
    if (line.isSimple()) {
        if (line.text().contains(u'\t') || line.text().contains(QStringView(u"  ")))
            return true;
    } else {
        for (qsizetype i = 0; i < line.count(); ++i) {
            if (line.is(i, u'\t') || (i + 1 < line.count() && line.is(i, u' ') && line.is(i + 1, u' ')))
                return true;
        }
    }
    // Without a gap only a short line can qualify, by its marks. "Tea, 2 | $3" has three marks and
    // four words, the lone bar counting as a word too, so it passes.
    if (line.count() > 35)
        return false;
    qsizetype marks = 0;
    qsizetype words = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < line.count(); ++i) {
        if (line.is(i, u':') || line.is(i, u'|') || line.is(i, u',') || line.is(i, u'$'))
            ++marks;
        const bool white = isWhiteSpace(line.scalar(i));
        if (!white && !inWord)
            ++words;
        inWord = !white;
    }
    return marks >= 2 && words < 7;
}

// `line` trimmed of white space already.
bool startsNewBlock(const Characters& line)
{
    return line.count() > 0 && (isListItemStart(line) || isUppercaseHeading(line));
}

bool startsNewBlock(QStringView line)
{
    return startsNewBlock(Characters(capturedtext::trimmedWhiteSpace(line)));
}

// Only the second line is tested for starting a block, as the first may be a list item that wraps.
// "- Check the pump before you open the" (36 characters) and "valve on the left side" (22) are
// joined. A block of one line never is.
bool shouldJoinLines(const std::vector<Characters>& lines)
{
    if (lines.size() != 2)
        return false;
    const Characters& first = lines[0];
    const Characters& second = lines[1];
    return first.count() >= 35 && second.count() >= 20 && !endsSentence(first) && !isLabelLine(first)
        && !isLabelLine(second) && !isTableLikeLine(first) && !isTableLikeLine(second) && !startsNewBlock(second);
}

using Lines = std::vector<QStringView>;

bool looksLikeWrappedParagraph(const Lines& block)
{
    std::vector<Characters> lines;
    lines.reserve(block.size());
    // Lines from `forEachBlock` are trimmed already, but the public overload accepts any list, and
    // blank lines would lower the shares computed below.
    for (const QStringView line : block) {
        const QStringView trimmed = capturedtext::trimmedWhiteSpaceAndLineBreaks(line);
        if (!trimmed.isEmpty())
            lines.emplace_back(trimmed);
    }
    const auto n = static_cast<qsizetype>(lines.size());
    // Returning here also keeps the divisor n - 1 below from being zero.
    if (n < 3)
        return shouldJoinLines(lines);
    qsizetype characters = 0;
    qsizetype proseLength = 0;
    qsizetype open = 0;
    qsizetype labels = 0;
    qsizetype starts = 0;
    qsizetype tables = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Characters& line = lines[static_cast<size_t>(i)];
        characters += line.count();
        if (line.count() >= 28 && line.count() <= 120)
            ++proseLength;
        // The last line is left out, since a paragraph normally closes with a full stop; hence the
        // division by n - 1 below.
        if (i < n - 1 && !endsSentence(line))
            ++open;
        if (isLabelLine(line))
            ++labels;
        if (startsNewBlock(line))
            ++starts;
        if (isTableLikeLine(line))
            ++tables;
    }
    // Every share must pass. Four lines of 60, 62, 58 and 20 characters average 50, three of four
    // are of prose length (0.75), and if none of the first three ends a sentence the open share is
    // 1. One label line among the four (0.25) is tolerated, two (0.5) are not.
    const double count = static_cast<double>(n);
    return static_cast<double>(characters) / count >= 32.0 && static_cast<double>(proseLength) / count >= 0.55
        && static_cast<double>(open) / static_cast<double>(n - 1) >= 0.45 && static_cast<double>(labels) / count < 0.35
        && static_cast<double>(starts) / count < 0.45 && static_cast<double>(tables) / count < 0.35;
}

// Calls `visit` with the lines of each block in order: lines split at LF and trimmed of white space
// and line breaks, blank ones separating blocks.
template <typename Visit> void forEachBlock(QStringView text, Visit visit)
{
    Lines current;
    qsizetype start = 0;
    // `<=` lets the empty line after a closing LF be visited. When no LF is left, `end` is the
    // text's size, so `start` moves past it and the loop ends.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = capturedtext::trimmedWhiteSpaceAndLineBreaks(text.sliced(start, end - start));
        if (!line.isEmpty()) {
            current.push_back(line);
        } else if (!current.empty()) {
            // The vector is reused for the next block, so a visitor must copy whatever it keeps
            // beyond the call.
            visit(current);
            current.clear();
        }
        start = end + 1;
    }
    // The last block may have no blank line after it to trigger the call above.
    if (!current.empty())
        visit(current);
}

QString joinLines(const Lines& lines, const HyphenDecisions& hyphenDecisions)
{
    if (lines.empty())
        return {};
    // Lists, tables and other blocks that are not prose keep their line breaks; only the white
    // space inside each line is tidied.
    if (!looksLikeWrappedParagraph(lines)) {
        QString kept;
        for (const QStringView line : lines) {
            const QString collapsed = capturedtext::collapseWhitespace(line);
            if (collapsed.isEmpty())
                continue;
            if (!kept.isEmpty())
                kept += u'\n';
            kept += collapsed;
        }
        return kept;
    }
    QString result = lines.front().toString();
    for (size_t i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        // Prose may still hold a few list items or headings, as the shares above allow; each
        // starts on a line of its own.
        if (startsNewBlock(line)) {
            result += u'\n';
            result += line;
        } else if (const std::optional<QString> key = capturedtext::hyphenatedWordAcrossLines(result, line)) {
            // No space is added at a hyphen, whatever the decision. "infor-" and "mation" become
            // "information" when the key maps to true; "well-" and "known" without an entry become
            // "well-known".
            const auto decision = hyphenDecisions.find(*key);
            if (decision != hyphenDecisions.end() && decision->second)
                result.truncate(GraphemeBreaks::previousBoundary(result, result.size()));
            result += line;
        } else {
            result += u' ';
            result += line;
        }
    }
    // The line breaks put in above survive this, because LF is not folded into a space.
    return capturedtext::collapseWhitespace(result);
}

// The views point into the strings of `lines`, which must stay alive and unchanged while they are
// used.
Lines views(const QStringList& lines)
{
    return Lines(lines.begin(), lines.end());
}

void replaceCarriageReturns(QString& text)
{
    if (!text.contains(u'\r'))
        return;
    // The pairs must go first. Replacing single CRs first would turn each CR LF into two LFs, a
    // blank line that splits every paragraph.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
}

} // namespace

namespace capturedtext {

QStringView trimmedWhiteSpace(QStringView text)
{
    return trimmedBy(text, isTrimmedWhiteSpace);
}

QStringView trimmedWhiteSpaceAndLineBreaks(QStringView text)
{
    return trimmedBy(text, isTrimmedWhiteSpaceOrLineBreak);
}

QList<QStringList> splitIntoBlocks(QStringView text)
{
    // Line ends are not unified here: the CR of a CR LF is trimmed off its line, but a lone CR
    // inside a line does not split it.
    QList<QStringList> blocks;
    forEachBlock(text, [&blocks](const Lines& lines) {
        QStringList block;
        for (const QStringView line : lines)
            block.append(line.toString());
        blocks.append(block);
    });
    return blocks;
}

QString joinBlockLines(const QStringList& lines, const HyphenDecisions& hyphenDecisions)
{
    return joinLines(views(lines), hyphenDecisions);
}

bool looksLikeWrappedParagraph(const QStringList& lines)
{
    return lectoria::looksLikeWrappedParagraph(views(lines));
}

bool shouldJoinLines(const QStringList& lines)
{
    // The lines are measured as given. Unlike `looksLikeWrappedParagraph`, this neither trims them
    // nor drops blank ones, so a blank third line makes the answer false.
    std::vector<Characters> characters;
    for (const QString& line : lines)
        characters.emplace_back(line);
    return lectoria::shouldJoinLines(characters);
}

bool startsNewBlock(QStringView line)
{
    // The qualification matters: a plain `startsNewBlock(line)` would find this function first and
    // call itself without end.
    return lectoria::startsNewBlock(line);
}

bool isListItemStart(QStringView line)
{
    return lectoria::isListItemStart(Characters(line));
}

bool isUppercaseHeading(QStringView line)
{
    return lectoria::isUppercaseHeading(Characters(line));
}

bool isLabelLine(QStringView line)
{
    return lectoria::isLabelLine(Characters(line));
}

bool isTableLikeLine(QStringView line)
{
    return lectoria::isTableLikeLine(Characters(line));
}

bool endsSentence(QStringView line)
{
    return lectoria::endsSentence(Characters(line));
}

// For "the infor-" and "mation is" the hyphen sits at 9, the walk back stops at 4 and the walk
// forward at 6, which gives "infor-mation".
std::optional<QString> hyphenatedWordAcrossLines(QStringView line, QStringView next)
{
    if (line.isEmpty() || next.isEmpty())
        return std::nullopt;
    // Only the ends of the two texts are looked at: `line` may be a long paragraph joined so far.
    const qsizetype hyphen = GraphemeBreaks::previousBoundary(line, line.size());
    const QStringView last = line.sliced(hyphen);
    if ((last != u"-" && last != u"\u00AD") || hyphen == 0)
        return std::nullopt;
    qsizetype prefix = hyphen;
    while (prefix > 0) {
        const qsizetype before = GraphemeBreaks::previousBoundary(line, prefix);
        if (!isLetter(unicode::firstScalar(line.sliced(before, prefix - before))))
            break;
        prefix = before;
    }
    // No letter directly before the hyphen, as in "1990-", means no split word.
    if (prefix == hyphen)
        return std::nullopt;
    // The next line must go on in lowercase, so "Anglo-" followed by "Saxon" yields no key.
    const char32_t first = unicode::firstScalar(next);
    if (!isLetter(first) || !isLowercase(first))
        return std::nullopt;
    qsizetype suffix = 0;
    while (suffix < next.size()) {
        const qsizetype after = GraphemeBreaks::nextBoundary(next, suffix);
        if (!isLetter(unicode::firstScalar(next.sliced(suffix, after - suffix))))
            break;
        suffix = after;
    }
    // Lowercasing and writing a soft hyphen as a plain one let "Infor-" and "infor" with a soft
    // hyphen share one decision.
    return unicode::lowercased(line.sliced(prefix, hyphen - prefix).toString() + u'-' + next.first(suffix).toString());
}

QString collapseWhitespace(QStringView text)
{
    // Written in place: no run grows, so the result never outgrows the text.
    QString result(text.size(), Qt::Uninitialized);
    QChar* const out = result.data();
    qsizetype written = 0;
    qsizetype pending = -1; // start of characters still to copy
    bool inRun = false;
    // Kept characters are copied a stretch at a time, when white space, an LF or the end of the
    // text closes the stretch.
    const auto copyPending = [&](qsizetype upTo) {
        if (pending < 0)
            return;
        std::copy(text.data() + pending, text.data() + upTo, out + written);
        written += upTo - pending;
        pending = -1;
    };
    GraphemeBreaks::forEachCharacter(text, [&](qsizetype start, qsizetype end) {
        const char16_t first = text[start].unicode();
        const bool single = end - start == 1;
        // LF is written as it is and ends the run, so white space on its two sides is folded
        // separately: "a \t\n  b" becomes "a \n b".
        if (single && first == u'\n') {
            copyPending(start);
            out[written++] = u'\n';
            inRun = false;
            return;
        }
        // CR LF is one character of two code units, so it skips the LF case above and becomes a
        // space like other white space.
        const bool white = single && first < 0x80 ? first == u' ' || (first >= u'\t' && first <= u'\r')
                                                  : unicode::isWhiteSpace(unicode::firstScalar(text.sliced(start)));
        if (white) {
            copyPending(start);
            if (!inRun)
                out[written++] = u' ';
            inRun = true;
        } else {
            if (pending < 0)
                pending = start;
            inRun = false;
        }
    });
    // Text that does not end in white space still has its last stretch to copy.
    copyPending(text.size());
    result.truncate(written);
    const QStringView trimmed = trimmedWhiteSpaceAndLineBreaks(result);
    if (trimmed.size() == result.size())
        return result;
    return trimmed.toString();
}

} // namespace capturedtext

QString normalizeCapturedText(QStringView text, const HyphenDecisions& hyphenDecisions)
{
    // The copy is changed before any line is cut from it, and must not change afterwards, since
    // the blocks hold views into it.
    QString unified = text.toString();
    replaceCarriageReturns(unified);
    QString result;
    result.reserve(unified.size());
    forEachBlock(unified, [&](const Lines& lines) {
        const QString joined = joinLines(lines, hyphenDecisions);
        if (joined.isEmpty())
            return;
        if (!result.isEmpty())
            result += QStringLiteral("\n\n");
        result += joined;
    });
    const QStringView trimmed = capturedtext::trimmedWhiteSpaceAndLineBreaks(result);
    return trimmed.size() == result.size() ? result : trimmed.toString();
}

std::set<QString> lineEndHyphenations(QStringView text)
{
    QString unified = text.toString();
    replaceCarriageReturns(unified);
    std::set<QString> keys;
    // A view into `unified`, valid because that string is left alone once its line ends are
    // replaced.
    std::optional<QStringView> previous;
    qsizetype start = 0;
    while (start <= unified.size()) {
        qsizetype end = unified.indexOf(u'\n', start);
        if (end < 0)
            end = unified.size();
        const QStringView line = capturedtext::trimmedWhiteSpace(QStringView(unified).sliced(start, end - start));
        // Each line is paired with its direct neighbour, whereas `joinLines` passes the paragraph
        // joined so far. A word split at several places in the text gives one key, as the result
        // is a set.
        if (previous) {
            if (std::optional<QString> key = capturedtext::hyphenatedWordAcrossLines(*previous, line))
                keys.insert(std::move(*key));
        }
        if (line.isEmpty())
            previous.reset();
        else
            previous = line;
        start = end + 1;
    }
    return keys;
}

} // namespace lectoria
