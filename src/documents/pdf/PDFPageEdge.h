#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lectoria {

// The edge of a page that a running line (a repeated header or footer) belongs to. Stored as its
// name, "header" or "footer".
enum class PDFPageEdge { header, footer };

inline constexpr std::array<PDFPageEdge, 2> allPDFPageEdges { PDFPageEdge::header, PDFPageEdge::footer };

QString pdfPageEdgeName(PDFPageEdge edge);
// None for any text other than "header" or "footer".
std::optional<PDFPageEdge> pdfPageEdgeFromName(QStringView text);

} // namespace lectoria
