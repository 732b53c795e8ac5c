#pragma once

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <map>
#include <optional>
#include <set>

namespace lectoria {

// The edge of a page that a running line (a repeated header or footer) belongs to. Stored as its
// name, "header" or "footer".
enum class PDFPageEdge { header, footer };

inline constexpr std::array<PDFPageEdge, 2> allPDFPageEdges { PDFPageEdge::header, PDFPageEdge::footer };

QString pdfPageEdgeName(PDFPageEdge edge);
// None for any text other than "header" or "footer".
std::optional<PDFPageEdge> pdfPageEdgeFromName(QStringView text);

inline size_t qHash(PDFPageEdge edge, size_t seed = 0)
{
    return ::qHash(static_cast<int>(edge), seed);
}

// An edge's JSON value, its name; throws DecodingError for anything else.
PDFPageEdge decodeEdge(const QJsonValue& value);

// A map keyed by edge in JSON: a flat array of edge name, then value, for each entry.
QJsonArray encodeEdgeTexts(const std::map<PDFPageEdge, QString>& texts);
// Throws DecodingError for an odd length, an unknown edge or a value that is not text.
std::map<PDFPageEdge, QString> decodeEdgeTexts(const QJsonValue& value);

// A set of edges in JSON: an array of edge names.
QJsonArray encodeEdgeSet(const std::set<PDFPageEdge>& edges);
// Throws DecodingError for anything but an array of edge names.
std::set<PDFPageEdge> decodeEdgeSet(const QJsonValue& value);

} // namespace lectoria
