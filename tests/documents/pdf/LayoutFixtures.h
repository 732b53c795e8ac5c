#pragma once

#include "documents/pdf/PDFLayout.h"

#include <QRectF>
#include <QString>

#include <vector>

namespace lectoria::test {

struct FixtureLine {
    QString text;
    QRectF bounds; // y-up page space
};

// A page whose text is its lines joined by line feeds, each line's range covering its own text.
inline PDFLayout::Page makePage(const std::vector<FixtureLine>& lines)
{
    PDFLayout::Page page;
    for (const FixtureLine& line : lines) {
        if (!page.text.isEmpty())
            page.text += u'\n';
        const qint64 start = page.text.size();
        page.text += line.text;
        page.lines.push_back({ { start, page.text.size() }, line.bounds });
    }
    return page;
}

// A body line of a page with 12-point lines every 14 points from the top (y-up, top at 760).
inline QRectF bodyLine(int row, double x = 72, double width = 400)
{
    return { x, 760 - 14.0 * row, width, 12 };
}

} // namespace lectoria::test
