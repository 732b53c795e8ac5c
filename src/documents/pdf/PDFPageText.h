#pragma once

#include <QRectF>
#include <QString>

#include <vector>

namespace lectoria {

// What the PDF engine reports of one page: its text and that text divided into lines in reading
// order. Offsets are UTF-16 indexes into `text`; rectangles are in PDF points in a y-up page space
// (a line higher on the page has a larger y).
struct PDFPageText {
    struct TextRange {
        qint64 location = 0;
        qint64 length = 0;
        bool operator==(const TextRange&) const = default;
    };

    struct LineSelection {
        std::vector<TextRange> ranges; // one or more pieces of `text`, in order
        QRectF bounds;
        bool operator==(const LineSelection&) const = default;
    };

    // A word as laid out on the page, for views that draw over the page.
    struct Word {
        TextRange range;
        QRectF bounds;
        std::vector<QRectF> unitBounds; // one per UTF-16 unit of the word when asked for, else empty
        bool operator==(const Word&) const = default;
    };

    QString text;
    std::vector<LineSelection> lines;
    std::vector<Word> words;
};

} // namespace lectoria
