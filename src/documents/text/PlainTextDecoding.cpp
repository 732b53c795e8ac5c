#include "documents/text/PlainTextDecoding.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace lectoria {

namespace {

// Names as ICU's detector reports them, for the encodings of fallbackTextEncodings that it knows.
const QStringList& detectableNames()
{
    static const QStringList names { QStringLiteral("windows-1252"), QStringLiteral("ISO-8859-1"),
        QStringLiteral("macintosh"), QStringLiteral("windows-1251"), QStringLiteral("windows-1250"),
        QStringLiteral("Shift_JIS"), QStringLiteral("EUC-JP"), QStringLiteral("GB18030"), QStringLiteral("Big5"),
        QStringLiteral("KOI8-R"), QStringLiteral("EUC-KR") };
    return names;
}

using Detector = std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)>;

struct Match {
    QLatin1String name;
    int32_t confidence = 0;
};

// ICU's guesses for the bytes, most likely first.
std::vector<Match> detectedEncodings(QByteArrayView data)
{
    if (data.size() > INT32_MAX)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    Detector detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status))
        return {};
    ucsdet_setText(detector.get(), data.data(), static_cast<int32_t>(data.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status))
        return {};
    std::vector<Match> result;
    for (int32_t index = 0; index < count; ++index) {
        const char* name = ucsdet_getName(matches[index], &status);
        const int32_t confidence = ucsdet_getConfidence(matches[index], &status);
        if (U_FAILURE(status))
            return {};
        result.push_back({ QLatin1String(name), confidence });
    }
    return result;
}

// Mac OS Roman gives every byte a character, so it fits bytes of any encoding. Its upper half is
// mostly accented letters: in real text most non-ASCII characters are letters, while the bytes of
// a CJK text come out as a jumble of symbols.
bool isPlausibleMacRoman(const QString& text)
{
    qsizetype nonASCII = 0;
    qsizetype letters = 0;
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            continue;
        ++nonASCII;
        if (c.isLetter())
            ++letters;
    }
    return 3 * letters >= 2 * nonASCII;
}

// Punctuation that stands inside words of real text: apostrophes, hyphens, the middle dot.
bool isWordInnerPunctuation(char16_t unit)
{
    return unit == 0x2019 || unit == 0x02BC || unit == 0x00B7 || unit == 0x2010 || unit == 0x2011 || unit == 0x00AD;
}

// Scripts that one word mixes freely count as one: Japanese writes kanji and kana side by side.
QChar::Script scriptGroup(QChar c)
{
    switch (const QChar::Script script = c.script()) {
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return QChar::Script_Han;
    default:
        return script;
    }
}

// How many characters of a decoding are unlikely in real text: a capital after a small letter in one
// word, a letter of another script than the letter before it, a symbol between two letters of an
// alphabet, a private-use or unassigned character. The wrong one of two encodings turns accented
// letters into exactly these.
qsizetype unlikelyCharacters(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80 || c.isSurrogate())
            continue;
        const QChar before = text.at(i - 1);
        if (c.isLetter()) {
            if (!before.isLetter())
                continue;
            if (c.isUpper() && before.isLower()) {
                ++count;
                continue;
            }
            const QChar::Script script = scriptGroup(c);
            const QChar::Script previous = scriptGroup(before);
            if (script != previous && script > QChar::Script_Common && previous > QChar::Script_Common)
                ++count;
        } else if (c.category() == QChar::Other_PrivateUse || c.category() == QChar::Other_NotAssigned) {
            ++count;
        } else if (!c.isSpace() && !c.isMark() && !isWordInnerPunctuation(c.unicode()) && before.isLetter()
            && scriptGroup(before) != QChar::Script_Han && i + 1 < text.size() && text.at(i + 1).isLetter()) {
            ++count;
        }
    }
    return count;
}

bool isMultiByteCJK(QLatin1String name)
{
    return name == QLatin1String("Shift_JIS") || name == QLatin1String("EUC-JP") || name == QLatin1String("GB18030")
        || name == QLatin1String("Big5") || name == QLatin1String("EUC-KR");
}

// Detection over the designed encodings, in the order of ICU's confidence. ICU's detector does not
// know Mac OS Roman, which fits any bytes: it comes after every encoding ICU found evidence for (the
// Latin ones fail on such text once their undefined bytes count as failures), so that it never
// takes a CJK text whose few multi-byte characters ICU weighs less than its English words. Of the
// encodings that convert without loss, the first whose text has the fewest unlikely characters wins:
// ICU weighs short texts by a handful of bytes and may rank a wrong Latin encoding first. Between two
// CJK encodings ICU's language statistics decide, not that count: Japanese changes script inside
// words all the time, and the kana of EUC-JP read the same in GB18030.
std::optional<QString> detectAndDecode(QByteArrayView data)
{
    std::vector<Match> candidates;
    for (const Match& match : detectedEncodings(data))
        if (detectableNames().contains(match.name)
            && std::none_of(candidates.begin(), candidates.end(),
                [&](const Match& candidate) { return candidate.name == match.name; }))
            candidates.push_back(match);
    const QLatin1String macRoman("macintosh");
    candidates.push_back({ macRoman, 0 });
    std::optional<QString> best;
    qsizetype fewest = 0;
    std::optional<int32_t> cjkConfidence;
    for (const Match& candidate : candidates) {
        const bool cjk = isMultiByteCJK(candidate.name);
        if (cjk && cjkConfidence && candidate.confidence < *cjkConfidence)
            continue;
        std::optional<QString> text = decodeStrictly(data, candidate.name.data());
        if (!text || (candidate.name == macRoman && !isPlausibleMacRoman(*text)))
            continue;
        if (cjk && !cjkConfidence)
            cjkConfidence = candidate.confidence;
        const qsizetype unlikely = unlikelyCharacters(*text);
        if (!best || unlikely < fewest) {
            best = std::move(text);
            fewest = unlikely;
        }
        if (fewest == 0)
            break;
    }
    return best;
}

// UTF-16 without a byte-order mark is valid UTF-8 when it is mostly ASCII (a NUL beside every
// letter); ICU recognises it by those NULs with full confidence.
std::optional<QString> decodeUnmarkedUTF16(QByteArrayView data)
{
    if (data.size() < 2 || data.size() % 2 != 0 || !data.contains('\0'))
        return std::nullopt;
    const std::vector<Match> matches = detectedEncodings(data);
    if (matches.empty() || matches.front().confidence < 100)
        return std::nullopt;
    const QLatin1String name = matches.front().name;
    if (name != QLatin1String("UTF-16LE") && name != QLatin1String("UTF-16BE"))
        return std::nullopt;
    return decodeStrictly(data, name.data());
}

// 7-bit ISO-2022-JP is valid UTF-8, but its escape sequences switch to Japanese sets.
std::optional<QString> decodeISO2022JP(QByteArrayView data)
{
    const bool sevenBit = std::all_of(data.begin(), data.end(), [](char c) { return static_cast<uchar>(c) < 0x80; });
    if (!sevenBit
        || !(data.contains("\x1B$B") || data.contains("\x1B$@") || data.contains("\x1B$(D") || data.contains("\x1B(I")))
        return std::nullopt;
    return decodeStrictly(data, "ISO-2022-JP");
}

} // namespace

const QStringList& fallbackTextEncodings()
{
    return detectableNames();
}

namespace {

std::optional<QString> convert(QByteArrayView data, const char* encoding, bool strict)
{
    if (data.size() > INT32_MAX / 2)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding, &status), &ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    if (strict)
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Room for every byte becoming two units (a substitution next to a character).
    QString text(data.size() * 2 + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
        static_cast<int32_t>(text.size()), data.data(), static_cast<int32_t>(data.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(length);
    // ICU's single-byte converters turn bytes their code page leaves undefined into C1 controls
    // instead of failing; no real text holds those, so such a decoding is not lossless.
    if (strict
        && std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x80 && c.unicode() <= 0x9F; }))
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> decodeStrictly(QByteArrayView data, const char* encoding)
{
    return convert(data, encoding, true);
}

std::optional<QString> decodeWithSubstitution(QByteArrayView data, const char* encoding)
{
    return convert(data, encoding, false);
}

std::optional<QString> decodeUTF8(QByteArrayView data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool looksBinary(QStringView text)
{
    qsizetype controls = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x20)
            continue;
        if (unit == 0)
            return true;
        if (unit != u'\t' && unit != u'\n' && unit != 0x0B && unit != 0x0C && unit != u'\r' && unit != 0x1B)
            ++controls;
    }
    return controls > text.size() / 100;
}

bool looksBinary(QByteArrayView data)
{
    for (qsizetype at = data.indexOf('\0'); at >= 0 && at + 1 < data.size(); at = data.indexOf('\0', at + 1))
        if (at % 2 == 0 && data[at + 1] == '\0')
            return true;
    return false;
}

std::optional<QString> decodePlainText(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return decodeUTF8(data.sliced(3));
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        if (data.size() % 2 != 0)
            return std::nullopt;
        // The mark chooses the byte order and is dropped.
        QStringDecoder decoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(data);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    if (std::optional<QString> text = decodeUnmarkedUTF16(data))
        return text;
    if (std::optional<QString> text = decodeISO2022JP(data))
        return text;
    if (std::optional<QString> text = decodeUTF8(data))
        return text;
    if (std::optional<QString> text = detectAndDecode(data))
        return text;
    return decodeStrictly(data, "windows-1252");
}

} // namespace lectoria
