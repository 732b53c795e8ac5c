/*
 * Maps the capture sources to their coded names and back. sourceName holds the one table of names;
 * sourceFromName finds a source by trying that table on each entry of allSources, and the JSON
 * pair builds on these two, turning a failed lookup into a DecodingError.
 */
#include "capturetypes/TextCaptureRequest.h"

#include "base/AppError.h"

namespace lectoria {

QString TextCaptureRequest::sourceName(Source source)
{
    switch (source) {
    case Source::clipboard:
        return QStringLiteral("clipboard");
    case Source::manualPaste:
        return QStringLiteral("manualPaste");
    case Source::selectedText:
        return QStringLiteral("selectedText");
    case Source::droppedFile:
        return QStringLiteral("droppedFile");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<TextCaptureRequest::Source> TextCaptureRequest::sourceFromName(QStringView name)
{
    // The match is exact and case-sensitive, so "Clipboard" gives nullopt. A new source has to be
    // added to allSources as well as to the switch, or its name would be written but not read
    // back.
    for (const Source source : allSources()) {
        if (sourceName(source) == name)
            return source;
    }
    return std::nullopt;
}

const QList<TextCaptureRequest::Source>& TextCaptureRequest::allSources()
{
    static const QList<Source> all { Source::clipboard, Source::manualPaste, Source::selectedText,
        Source::droppedFile };
    return all;
}

QJsonValue TextCaptureRequest::sourceToJson(Source source)
{
    return sourceName(source);
}

TextCaptureRequest::Source TextCaptureRequest::sourceFromJson(const QJsonValue& value)
{
    // Checked first because toString() turns a non-string value into an empty string, which would
    // hide the real cause in the message below.
    if (!value.isString())
        throw DecodingError(QStringLiteral("A capture source must be a string."));
    const std::optional<Source> source = sourceFromName(value.toString());
    if (!source)
        throw DecodingError(
            QStringLiteral("Cannot initialize Source from invalid String value %1").arg(value.toString()));
    return *source;
}

} // namespace lectoria
