/*
 * Answers questions about UTF-16 text by handing Qt's buffers to ICU, and line breaks to Qt's own
 * finder. QChar and ICU's UChar are both 16-bit units, which is what lets the pointers be cast
 * without converting the text. Where ICU reports a failure, the functions fall back to a plain
 * result: the text unchanged, Qt's lower-casing, or -1 for a break.
 */
#include "base/Unicode.h"

#include <QTextBoundaryFinder>

#include <unicode/brkiter.h>
#include <unicode/caniter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <memory>

namespace lectoria::unicode {

bool isWhiteSpace(char32_t scalar)
{
    // ASCII is settled without calling ICU: the space and 0x09 to 0x0D, tab through carriage
    // return.
    if (scalar < 0x80)
        return scalar == ' ' || (scalar >= 0x09 && scalar <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

bool isWhiteSpaceOnly(QStringView text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < 0x80) {
            if (!isWhiteSpace(c))
                return false;
            continue;
        }
        char32_t scalar = c;
        // A valid pair is joined into one code point and its second half skipped. A lone surrogate
        // is tested as it stands and, not being white space, makes the answer false.
        if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(c, text[at + 1].unicode());
            ++at;
        }
        if (!isWhiteSpace(scalar))
            return false;
    }
    return true;
}

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const QChar first = text.front();
    if (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[1]);
    return first.unicode();
}

QString lowercased(QStringView text)
{
    if (text.isEmpty())
        return {};
    // Starts from the guess that the length stays the same, which holds for most text.
    QString result(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    auto length = u_strToLower(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
        reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), "", &status);
    // On overflow ICU returns the length it needs: "İ" (U+0130) is one unit but lowers to two, so
    // the second call gets a buffer of 2. The status must be reset, since ICU does nothing when
    // handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(length);
        status = U_ZERO_ERROR;
        length = u_strToLower(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
            reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), "", &status);
    }
    // A result that fills the buffer exactly leaves only a warning about the missing terminator,
    // which is not a failure.
    if (U_FAILURE(status))
        return text.toString().toLower();
    result.resize(length);
    return result;
}

QString nfc(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toString();
    // This constructor borrows the buffer instead of copying it; `false` says that it is not
    // null-terminated.
    const icu::UnicodeString source(
        false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status))
        return text.toString();
    // A failed check must not stop the normalizing itself.
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = normalizer->normalize(source, status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar*>(normalized.getBuffer()), normalized.length());
}

QList<QString> canonicalEquivalents(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::CanonicalIterator forms(
        icu::UnicodeString(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size())), status);
    if (U_FAILURE(status))
        return { text.toString() };
    QList<QString> equivalents;
    for (icu::UnicodeString form = forms.next(); !form.isBogus(); form = forms.next())
        equivalents.append(QString(reinterpret_cast<const QChar*>(form.getBuffer()), form.length()));
    // The text itself goes first when the iterator did not yield it in its given form.
    if (!equivalents.contains(text))
        equivalents.prepend(text.toString());
    return equivalents;
}

int compareCodePoints(QStringView a, QStringView b)
{
    // `true` asks for code point order. U+1F600 starts with the unit D83D, so by units it would
    // sort before U+FF5E; by code points it comes after.
    return u_strCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()), true);
}

bool hasRunWithoutLineBreak(QStringView text, qsizetype limit)
{
    // The line-break rules decide, not spaces alone: spaces after an opening bracket allow no break.
    if (text.size() <= limit)
        return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text.data(), text.size());
    qsizetype previous = 0;
    // The end of the text counts as a boundary too, so the last run is measured. Boundaries at 200
    // and 900 with a limit of 500 give a run of 700, hence true.
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - previous > limit)
            return true;
        previous = at;
    }
    return false;
}

qsizetype lastBreak(QStringView text, TextBreak kind, qsizetype after, qsizetype upTo)
{
    // ICU's break offsets are 32-bit, so longer texts are turned away.
    if (upTo <= after || upTo > text.size() || text.size() > INT32_MAX)
        return -1;
    // Creating an iterator loads its rules; keep one of each kind per thread.
    const auto create = [](TextBreak which) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(which == TextBreak::sentence
                ? icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status)
                : icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    };
    // An iterator carries its current text and position, so threads cannot share one. If creation
    // fails, this stays null and each later call for that kind on the thread returns -1.
    thread_local const std::unique_ptr<icu::BreakIterator> sentences = create(TextBreak::sentence);
    thread_local const std::unique_ptr<icu::BreakIterator> words = create(TextBreak::word);
    icu::BreakIterator* iterator = kind == TextBreak::sentence ? sentences.get() : words.get();
    if (!iterator)
        return -1;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUChars(
        nullptr, reinterpret_cast<const UChar*>(text.data()), static_cast<int64_t>(text.size()), &status);
    qsizetype found = -1;
    if (U_SUCCESS(status)) {
        iterator->setText(utext, status);
        if (U_SUCCESS(status)) {
            const auto end = static_cast<int32_t>(upTo);
            // Takes `upTo` itself if it is a boundary, else the nearest one before. The sentences
            // of "One. Two." break at 5 and 9: upTo 7 finds 5, which counts when `after` is 0 but
            // gives -1 when it is 5.
            const int32_t boundary = iterator->isBoundary(end) ? end : iterator->preceding(end);
            if (boundary != icu::BreakIterator::DONE && boundary > after)
                found = boundary;
        }
    }
    // The iterator keeps its own shallow clone, and the next call sets a new text before it asks
    // for a boundary.
    utext_close(utext);
    return found;
}

} // namespace lectoria::unicode
