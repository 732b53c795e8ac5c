/*
 * Measures a reading text: its length, its number of words and the seconds needed to speak it.
 * Text is split into words at white space, each word gets a syllable count from its spelling, and
 * the total is divided by the speaking rate. Long texts are cut into pieces that are counted in
 * parallel and added up; the cuts are placed so that the sums match those of a single pass.
 */
#include "speech/TextMeasurements.h"

#include "base/GraphemeBreaks.h"
#include "base/Json.h"
#include "base/Unicode.h"
#include "base/WorkerThreads.h"

#include <QHashFunctions>
#include <QtConcurrent>

namespace lectoria {

namespace {

bool isASCIIText(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Counts runs of vowels, with y as a vowel, and takes one off for a final e. "reading" has the
// runs "ea" and "i", so 2; "make" has 2 runs less the final e, so 1. Callers pass lower-case
// letters only, so "a" and "e" in "a-e" form one run.
struct SyllableCounter {
    qint64 syllables = 0;
    qint64 letters = 0;
    bool previousWasVowel = false;
    char16_t lastLetter = 0;

    void letter(char16_t c)
    {
        ++letters;
        const bool vowel = c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u' || c == u'y';
        if (vowel && !previousWasVowel)
            ++syllables;
        previousWasVowel = vowel;
        lastLetter = c;
    }

    qint64 result() const
    {
        // A word without letters, such as "2024", still takes time to say and counts as 1.
        if (letters == 0)
            return 1;
        qint64 count = syllables;
        // Words of one or two letters, such as "me", keep their e. "the" drops to 0 here and is
        // raised to 1 below.
        if (letters >= 3 && lastLetter == u'e')
            --count;
        return std::max<qint64>(count, 1);
    }
};

qint64 totalSyllables(const std::vector<QStringView>& words)
{
    qint64 total = 0;
    for (QStringView word : words)
        total += countSyllables(word);
    return total;
}

// Visits each word: a maximal run of characters whose first scalar is not White_Space.
template <typename Visit> void forEachWord(QStringView text, Visit&& visit)
{
    // -1 means that no word is open. That way a run of separators yields no empty words. The
    // visited views point into `text`, which must outlive them.
    qsizetype wordStart = -1;
    GraphemeBreaks::forEachCharacter(text, [&](qsizetype start, qsizetype end) {
        const char16_t first = text[start].unicode();
        // ASCII is decided inline; only other characters need the Unicode lookup.
        const bool separator = first < 0x80
            ? (first == u' ' || (first >= 0x09 && first <= 0x0D))
            : unicode::isWhiteSpace(unicode::firstScalar(text.sliced(start, end - start)));
        if (separator) {
            if (wordStart >= 0)
                visit(text.sliced(wordStart, start - wordStart));
            wordStart = -1;
        } else if (wordStart < 0) {
            wordStart = start;
        }
    });
    // A word that runs to the end of the text has no separator to close it.
    if (wordStart >= 0)
        visit(text.sliced(wordStart));
}

struct WordTotals {
    qint64 words = 0;
    qint64 syllables = 0;
};

WordTotals countWords(QStringView text)
{
    WordTotals totals;
    forEachWord(text, [&](QStringView word) {
        ++totals.words;
        totals.syllables += countSyllables(word);
    });
    return totals;
}

// A book's text is measured in pieces on the cores: each cut is at an ASCII space or line feed
// between ASCII characters, where a character and a word always end.
constexpr qsizetype piecedLength = 1 << 20;
// A text at the threshold of 1,048,576 units gives about four pieces of at least 262,144 units.
constexpr qsizetype pieceLength = 1 << 18;

// Each cut falls just before its space or line feed, so that separator opens the next piece and no
// word is split or counted twice. Every piece but the last has at least `pieceLength` units, and a
// text without a suitable cut comes back whole.
std::vector<QStringView> pieces(QStringView text)
{
    std::vector<QStringView> cut;
    const qsizetype n = text.size();
    qsizetype from = 0;
    // Stopping before the last unit keeps `at + 1` readable.
    for (qsizetype at = pieceLength; at < n - 1; ++at) {
        const char16_t c = text[at].unicode();
        const char16_t before = text[at - 1].unicode();
        // A line feed after a carriage return is no place to cut, because the pair is one
        // character.
        if ((c == u' ' || c == u'\n') && before < 0x80 && before != u'\r' && text[at + 1].unicode() < 0x80) {
            cut.push_back(text.sliced(from, at - from));
            from = at;
            at += pieceLength;
        }
    }
    cut.push_back(text.sliced(from));
    return cut;
}

} // namespace

std::vector<QStringView> splitOnWhitespace(QStringView text)
{
    std::vector<QStringView> words;
    forEachWord(text, [&](QStringView word) { words.push_back(word); });
    return words;
}

qint64 countSyllables(QStringView word)
{
    SyllableCounter counter;
    // A shortcut that must agree with the general path below, which also ignores anything outside
    // a to z.
    if (isASCIIText(word)) {
        // Every ASCII character of a word is one character; lower-casing is plain.
        for (QChar c : word) {
            char16_t u = c.unicode();
            if (u >= u'A' && u <= u'Z')
                u = static_cast<char16_t>(u + 32);
            if (u >= u'a' && u <= u'z')
                counter.letter(u);
        }
        return counter.result();
    }
    const QString lower = unicode::lowercased(word);
    static const QString a = QStringLiteral("a");
    static const QString z = QStringLiteral("z");
    GraphemeBreaks::forEachCharacter(lower, [&](qsizetype start, qsizetype end) {
        const QStringView character = QStringView(lower).sliced(start, end - start);
        if (character.size() == 1) {
            // A lone unit is already composed.
            const char16_t c = character[0].unicode();
            if (c >= u'a' && c <= u'z')
                counter.letter(c);
            return;
        }
        // An e with a combining acute composes to U+00E9, which lies above z and is skipped like
        // the precomposed letter: "café" counts c, a and f, so 1 syllable. A q with a mark that
        // has no composed form sorts between a and z and counts as a consonant.
        const QString composed = unicode::nfc(character);
        if (unicode::compareCodePoints(composed, a) < 0 || unicode::compareCodePoints(composed, z) > 0)
            return;
        // A letter; only a single code point can equal a vowel, anything longer acts as a consonant.
        counter.letter(composed.size() == 1 ? composed[0].unicode() : char16_t(0));
    });
    return counter.result();
}

double estimateSpeechDuration(QStringView text)
{
    const std::vector<QStringView> words = splitOnWhitespace(text);
    if (words.empty())
        return 0;
    // "reading books" has 2 + 1 syllables, so about 0.86 seconds. The TextMeasurements constructor
    // reaches the same figure without storing the words.
    return static_cast<double>(totalSyllables(words)) / speakingRate;
}

TextMeasurements::TextMeasurements(QStringView text)
    : length(text.size())
{
    WordTotals totals;
    if (text.size() < piecedLength) {
        totals = countWords(text);
    } else {
        const std::vector<QStringView> parts = pieces(text);
        std::vector<WordTotals> counted(parts.size());
        // blockingMap returns only when every piece is done, so capturing locals by reference is
        // sound. Each call writes only its own element, and the element's address gives the index
        // of its part, so `counted` must not be resized meanwhile.
        QtConcurrent::blockingMap(counted, [&](WordTotals& piece) {
            WorkerThreads::prepareCurrent();
            piece = countWords(parts[static_cast<size_t>(&piece - counted.data())]);
        });
        for (const WordTotals& piece : counted) {
            totals.words += piece.words;
            totals.syllables += piece.syllables;
        }
    }
    wordCount = totals.words;
    estimatedDuration = totals.words == 0 ? 0 : static_cast<double>(totals.syllables) / speakingRate;
}

QJsonObject TextMeasurements::toJson() const
{
    return QJsonObject {
        { QStringLiteral("length"), length },
        { QStringLiteral("wordCount"), wordCount },
        { QStringLiteral("estimatedDuration"), estimatedDuration },
    };
}

TextMeasurements TextMeasurements::fromJson(const QJsonObject& object)
{
    return TextMeasurements(json::requireInt64(object, QStringLiteral("length")),
        json::requireInt64(object, QStringLiteral("wordCount")),
        json::requireDouble(object, QStringLiteral("estimatedDuration")));
}

size_t qHash(const TextMeasurements& value, size_t seed) noexcept
{
    // -0.0 and 0.0 compare equal, so they must hash alike; both are hashed as 0.0.
    const double duration = value.estimatedDuration == 0 ? 0.0 : value.estimatedDuration;
    return qHashMulti(seed, value.length, value.wordCount, duration);
}

} // namespace lectoria
