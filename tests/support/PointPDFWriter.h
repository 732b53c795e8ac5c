#pragma once

#include <QMarginsF>
#include <QPageSize>
#include <QPdfWriter>

namespace lectoria::test {

// A PDF writer whose painter works in PDF points: 72 dpi and no margins, so a position drawn is
// the position the PDF's text layer reports.
class PointPDFWriter : public QPdfWriter {
public:
    PointPDFWriter(const QString& path, const QPageSize& pageSize)
        : QPdfWriter(path)
    {
        setResolution(72);
        setPageSize(pageSize);
        setPageMargins(QMarginsF(0, 0, 0, 0));
    }

    PointPDFWriter(const QString& path, const QSizeF& pagePoints)
        : PointPDFWriter(path, QPageSize(pagePoints, QPageSize::Point))
    {
    }
};

} // namespace lectoria::test
