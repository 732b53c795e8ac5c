#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace lectoria::test {

// PDFs written object by object, for shapes no PDF library writes: objects 1, 2, … in the order
// given, the first one the catalog, with a cross-reference table that finds each of them.
QByteArray rawPDF(const QList<QByteArray>& objects);

// A stream object's text: its dictionary's entries (without the brackets) and its data.
QByteArray pdfStream(const QByteArray& dictionaryEntries, const QByteArray& data);

// A one-page PDF whose page draws a form that draws the next form twice, `depth` forms deep; the last
// one runs `leaf`. Depth 30 is a few kilobytes that draw the leaf 2^29 times.
QByteArray nestedFormsPDF(int depth, const QByteArray& leaf = "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET");

// One-page PDFs whose page draws one line of text ("Readable text on the page.") and then content that
// draws other content far more often or at far greater cost than its few bytes suggest: shapes whose
// drawing has to be bounded by the work it asks for.
namespace costlyPages {

// Tiling patterns whose cells fill two halves with the next pattern, `depth` patterns deep.
QByteArray patternFanOut(int depth);
// A tiling pattern of cells `cell` points wide over the whole page, each filled, or each drawing a letter.
QByteArray patternCells(double cell, bool text = false);
// One shading of the whole page whose calculator function repeats a step `steps` times.
QByteArray functionShading(int steps);
// A 1-bit image of `width` × `height` pixels over the whole page, deflated.
QByteArray image(int width, int height);
// Forms, each a transparency group, that draw the next twice, `depth` deep.
QByteArray groupsFanOut(int depth);
// A Type 3 glyph whose procedure draws forms that each draw the next twice, `depth` deep.
QByteArray glyphFanOut(int depth);

} // namespace costlyPages

// How a producer names the glyphs it draws in its ToUnicode map: by the characters of the text
// (a bracket drawn mirrored in a right-to-left run keeps its own character) or by their shape (the
// mirrored bracket named as the bracket it looks like).
enum class ToUnicodeNames { logical, visual };

// The glyphs a producer draws for `line`, one paragraph laid out by the bidi algorithm, from left to
// right, each with the text its ToUnicode gives it. Lam followed by alef is one glyph that stands for
// both letters in their own order.
QStringList drawnGlyphs(const QString& line, ToUnicodeNames names);

// A one-page PDF that draws each line's glyphs from left to right in one simple font, a line below
// the other; the font's ToUnicode maps every glyph to its text, " " being the space.
QByteArray drawnGlyphsPDF(const QList<QStringList>& lines);

} // namespace lectoria::test
