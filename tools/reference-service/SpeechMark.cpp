/*
 * Packs word marks into a single header line: the marks become a compact JSON array, in list
 * order, which is then encoded as base64.
 */
#include "SpeechMark.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lectoria::reference {

QByteArray SpeechMark::headerValue(const QList<SpeechMark>& marks)
{
    QJsonArray array;
    for (const SpeechMark& mark : marks) {
        array.append(QJsonObject {
            { QStringLiteral("type"), QStringLiteral("word") },
            { QStringLiteral("time"), mark.time },
            { QStringLiteral("start"), mark.start },
            { QStringLiteral("end"), mark.end },
        });
    }
    // An empty list still gives a value: [] becomes W10=.
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toBase64();
}

} // namespace lectoria::reference
