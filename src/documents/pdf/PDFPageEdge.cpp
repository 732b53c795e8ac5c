/*
 * Translates page edges to and from their stored names, alone, as map keys and in sets. The
 * decoders all go through decodeEdge, so an unknown name throws in each, and the encoders write in
 * key order, header before footer.
 */
#include "documents/pdf/PDFPageEdge.h"

#include "base/AppError.h"
#include "base/Json.h"

namespace lectoria {

QString pdfPageEdgeName(PDFPageEdge edge)
{
    // Any value but header is named footer, so a further edge needs its own branch here.
    return edge == PDFPageEdge::header ? QStringLiteral("header") : QStringLiteral("footer");
}

std::optional<PDFPageEdge> pdfPageEdgeFromName(QStringView text)
{
    // Matching against pdfPageEdgeName keeps both directions in step; case counts.
    for (PDFPageEdge edge : allPDFPageEdges)
        if (text == pdfPageEdgeName(edge))
            return edge;
    return std::nullopt;
}

PDFPageEdge decodeEdge(const QJsonValue& value)
{
    const auto edge = pdfPageEdgeFromName(json::toString(value, u"page edge"));
    if (!edge)
        throw DecodingError(QStringLiteral("Unknown page edge."));
    return *edge;
}

QJsonArray encodeEdgeTexts(const std::map<PDFPageEdge, QString>& texts)
{
    QJsonArray array;
    for (const auto& [edge, text] : texts) {
        array.append(pdfPageEdgeName(edge));
        array.append(text);
    }
    return array;
}

std::map<PDFPageEdge, QString> decodeEdgeTexts(const QJsonValue& value)
{
    const QJsonArray array = json::toArray(value, u"page edge texts");
    // An even length keeps array[i + 1] below in range.
    if (array.size() % 2 != 0)
        throw DecodingError(QStringLiteral("The page edge texts do not come in pairs."));
    std::map<PDFPageEdge, QString> texts;
    // A repeated edge keeps its last text: header, A, header, B gives header → B.
    for (qsizetype i = 0; i < array.size(); i += 2)
        texts[decodeEdge(array[i])] = json::toString(array[i + 1], u"page edge text");
    return texts;
}

QJsonArray encodeEdgeSet(const std::set<PDFPageEdge>& edges)
{
    QJsonArray array;
    for (PDFPageEdge edge : edges)
        array.append(pdfPageEdgeName(edge));
    return array;
}

std::set<PDFPageEdge> decodeEdgeSet(const QJsonValue& value)
{
    std::set<PDFPageEdge> edges;
    // Repeated names collapse into one entry.
    for (const QJsonValue& name : json::toArray(value, u"page edges"))
        edges.insert(decodeEdge(name));
    return edges;
}

} // namespace lectoria
