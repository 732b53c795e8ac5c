/*
 * Turns a capture request into cleaned text, a title and measurements, all within the constructor.
 * The text is normalised first, and the measurements and the fallback title are taken from that
 * result, not from the raw text. An empty result throws, so a finished object has text.
 */
#include "library/PreparedReading.h"

#include "base/GraphemeBreaks.h"
#include "capturetypes/CaptureError.h"

#include <QStringList>

namespace lectoria {

namespace {

constexpr qsizetype titleWords = 8;
constexpr qsizetype titleCharacters = 64;

bool isLineBreak(QChar c)
{
    // Each of these is a character of its own: none combines with what follows or precedes it.
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

PreparedReading::PreparedReading(const TextCaptureRequest& request, const HyphenDecisions& hyphenDecisions)
    : text(normalizeCapturedText(request.text, hyphenDecisions))
{
    if (text.isEmpty())
        throw CaptureError(CaptureError::Case::emptyText);
    title = makeTitle(request, text);
    measurements = TextMeasurements(text);
}

QString PreparedReading::makeTitle(const TextCaptureRequest& request, QStringView cleanedText)
{
    if (request.title) {
        const QStringView trimmed = capturedtext::trimmedWhiteSpaceAndLineBreaks(*request.title);
        if (!trimmed.isEmpty())
            return trimmed.toString();
    }
    qsizetype end = 0;
    // Stops at the first break of any kind, or at the end for a text of one line.
    while (end < cleanedText.size() && !isLineBreak(cleanedText[end]))
        ++end;
    QStringList pieces;
    for (const QStringView piece : cleanedText.first(end).split(u' ', Qt::SkipEmptyParts)) {
        pieces.append(piece.toString());
        if (pieces.size() == titleWords)
            break;
    }
    const QString joined = pieces.join(u' ');
    // The cut falls between graphemes, so a combined emoji at the limit is not split. A line
    // within the limit comes back whole, without the ellipsis.
    const qsizetype cut = GraphemeBreaks::prefixLength(joined, titleCharacters);
    if (cut == joined.size())
        return joined;
    return joined.first(cut) + u'\u2026';
}

} // namespace lectoria
