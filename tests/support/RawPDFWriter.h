#pragma once

#include <QByteArray>
#include <QList>

namespace lectoria::test {

// PDFs written object by object, for shapes no PDF library writes: objects 1, 2, … in the order
// given, the first one the catalog, with a cross-reference table that finds each of them.
QByteArray rawPDF(const QList<QByteArray>& objects);

// A stream object's text: its dictionary's entries (without the brackets) and its data.
QByteArray pdfStream(const QByteArray& dictionaryEntries, const QByteArray& data);

// A one-page PDF whose page draws a form that draws the next form twice, `depth` forms deep; the last
// one runs `leaf`. Depth 30 is a few kilobytes that draw the leaf 2^29 times.
QByteArray nestedFormsPDF(int depth, const QByteArray& leaf = "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET");

} // namespace lectoria::test
