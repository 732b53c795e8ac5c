#pragma once

#include "documents/pdf/PDFPageText.h"

#include <QRectF>
#include <QString>

#include <vector>

// Builds a page's text from the engine's word boxes. The text and its line ranges are computed here,
// not taken from the engine, so every offset is exact and the same words always give the same text;
// the import and the PDF reader view both use this one function.
namespace lectoria::PDFPageTextBuilder {

struct Word {
    QString text;
    QRectF bounds; // PDF points, y growing downward from the top of the page
    bool hasSpaceAfter = false;
    bool endsLine = false; // the next word (if any) starts a new line
    std::vector<QRectF> characterBounds; // one per code point of `text`, or empty
};

// Words are joined in order: a space after a word that has one, a line feed after a word that ends
// a line. Each line is one range from its first word's start to its last word's end; bounds are
// flipped into y-up page space with `pageHeight`.
PDFPageText build(const std::vector<Word>& words, double pageHeight);

} // namespace lectoria::PDFPageTextBuilder
