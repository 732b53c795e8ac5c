#include "documents/pdf/PDFPageEdge.h"

namespace lectoria {

QString pdfPageEdgeName(PDFPageEdge edge)
{
    return edge == PDFPageEdge::header ? QStringLiteral("header") : QStringLiteral("footer");
}

std::optional<PDFPageEdge> pdfPageEdgeFromName(QStringView text)
{
    for (PDFPageEdge edge : allPDFPageEdges)
        if (text == pdfPageEdgeName(edge))
            return edge;
    return std::nullopt;
}

} // namespace lectoria
