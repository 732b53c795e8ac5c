#pragma once

#include "documents/pdf/PDFPageText.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace lectoria {

// What the PDF reader knows of one page besides its picture: its size, its text with the boxes of
// its words (from the one page-text builder the import uses, so the offsets of the reading text's
// map point at the same characters), and the areas of its links. Boxes and areas are in PDF points
// in y-up page space. Made on the render worker's thread, read on the GUI thread.
struct PDFPageDetails {
    struct TextRange {
        qint64 location = 0;
        qint64 length = 0;
        qint64 end() const { return location + length; }
        bool operator==(const TextRange&) const = default;
    };

    qint64 page = 0;
    QSizeF size;
    PDFPageText text;
    std::vector<QRectF> links;

    // Boxes of the characters [location, location + length) of the page text: one per word they
    // touch, covering only the touched characters when the word has character boxes.
    std::vector<QRectF> rangeRects(qint64 location, qint64 length) const;

    // The word under a page point, for "Start from here": not on a link, only a word with a letter
    // or digit, and only when its box grown by 4 points left and right and 2 points up and down
    // holds the point. The range leaves out the punctuation around the word.
    std::optional<TextRange> wordAt(QPointF pagePoint) const;

    // The character position nearest a page point, for selecting by dragging: the line whose box is
    // nearest vertically, then the gap between characters nearest horizontally.
    qint64 positionAt(QPointF pagePoint) const;

    bool isOnLink(QPointF pagePoint) const;

    // The word a position lies in (or ends), for selecting a double-clicked word; the empty range at
    // the position between words.
    TextRange wordBoundsAt(qint64 position) const;

    static constexpr double wordHitHorizontalSlack = 4;
    static constexpr double wordHitVerticalSlack = 2;
};

// Adds one page's part [from, to) of a selection to `joined`: without its trailing line breaks, and
// after a line break when something came before it. Empty parts add nothing.
void appendSelectedPart(QString& joined, const QString& pageText, qint64 from, qint64 to);

} // namespace lectoria
