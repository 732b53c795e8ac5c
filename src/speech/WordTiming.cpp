/*
 * Converts word timings to and from JSON, singly or as a list, and hashes them. Decoding checks
 * structure and types, and a list is read entry by entry through the same checks as a single
 * timing.
 */
#include "speech/WordTiming.h"

#include "base/AppError.h"
#include "base/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lectoria {

QJsonObject WordTiming::toJson() const
{
    return QJsonObject {
        { QStringLiteral("time"), time },
        { QStringLiteral("range"), QJsonArray { range.start, range.end } },
    };
}

WordTiming WordTiming::fromJson(const QJsonValue& value)
{
    const QJsonObject object = json::toObject(value, u"word timing");
    const double time = json::requireDouble(object, QStringLiteral("time"));
    const QJsonArray bounds = json::requireArray(object, QStringLiteral("range"));
    if (bounds.size() < 2)
        throw DecodingError(QStringLiteral("A word timing's range needs a start and an end."));
    const qint64 start = json::toInt64(bounds[0], u"range start");
    const qint64 end = json::toInt64(bounds[1], u"range end");
    // An empty range, with start equal to end, is accepted here, although
    // SpeechService::parseSpeechMarks() drops such marks.
    if (end < start)
        throw DecodingError(QStringLiteral("A word timing's range ends before it starts."));
    return WordTiming { time, OffsetRange { start, end } };
}

QByteArray WordTiming::encodeList(const std::vector<WordTiming>& timings)
{
    QJsonArray array;
    for (const WordTiming& timing : timings)
        array.append(timing.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::vector<WordTiming> WordTiming::decodeList(const QByteArray& data)
{
    const QJsonArray array = json::parseArray(data);
    std::vector<WordTiming> timings;
    timings.reserve(static_cast<size_t>(array.size()));
    // One bad entry fails the whole list. The stored order is kept and not sorted again.
    for (const QJsonValue& value : array)
        timings.push_back(fromJson(value));
    return timings;
}

size_t qHash(const WordTiming& timing, size_t seed) noexcept
{
    // Folds -0.0 into 0.0, since operator== treats them as equal and equal timings need equal
    // hashes.
    const double time = timing.time == 0 ? 0.0 : timing.time;
    return qHashMulti(seed, time, timing.range.start, timing.range.end);
}

} // namespace lectoria
