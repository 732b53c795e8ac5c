#include "documents/pdf/PDFPageEdge.h"

namespace lectoria {

QString toString(PDFPageEdge edge)
{
    return edge == PDFPageEdge::header ? QStringLiteral("header") : QStringLiteral("footer");
}

std::optional<PDFPageEdge> pdfPageEdgeFromString(QStringView text)
{
    for (PDFPageEdge edge : allPDFPageEdges)
        if (text == toString(edge))
            return edge;
    return std::nullopt;
}

} // namespace lectoria
