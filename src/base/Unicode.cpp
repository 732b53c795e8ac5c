#include "base/Unicode.h"

#include <QTextBoundaryFinder>

#include <unicode/caniter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace lectoria::unicode {

bool isWhiteSpace(char32_t scalar)
{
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
    QString result(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    auto length = u_strToLower(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
        reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(length);
        status = U_ZERO_ERROR;
        length = u_strToLower(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
            reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), "", &status);
    }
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
    const icu::UnicodeString source(
        false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status))
        return text.toString();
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
    if (!equivalents.contains(text))
        equivalents.prepend(text.toString());
    return equivalents;
}

int compareCodePoints(QStringView a, QStringView b)
{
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
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - previous > limit)
            return true;
        previous = at;
    }
    return false;
}

} // namespace lectoria::unicode
