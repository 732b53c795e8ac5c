#pragma once

#include <QString>

namespace lectoria {

// The deepest element nesting a document's markup keeps, root counted as 1: Word parts nested
// deeper are refused, HTML is flattened below it.
inline constexpr int maximumMarkupDepth = 256;

// HTML (or XHTML) with every element that opens below `maximumDepth` open elements left out: its
// start and end tags go, its text stays (the content of a script, style, title or text area
// beyond the depth goes with it). End tags and the usual implied ends (a new p, li, td and the
// like closing an open one) are followed; void elements and self-closed tags add no depth.
// Tags are read as Qt's importer reads them. Linear in the markup's length; the markup itself when
// nothing is that deep. `elements`, when given, receives the number of elements the markup opens
// (start tags, void and self-closed ones included).
QString flattenedMarkup(const QString& markup, int maximumDepth = maximumMarkupDepth, qsizetype* elements = nullptr);

// The most items one list keeps before it ends and a like list begins: Qt's importer revisits every
// item of a list for each new one, so one list of 10,000 items took most of a minute.
inline constexpr qsizetype maximumListItems = 100;

// HTML as Qt's importer may be given it: flattened as by flattenedMarkup, lists cut into lists of at
// most maximumListItems items (their text stays), and a table whose grid is far
// larger than the cells it writes read as text, its rows as lines and its cells apart. Qt makes every
// place of a table's grid (its rows times its widest row, spans counted), so a few kilobytes of spans
// or of one long row over many short ones took minutes and gigabytes. Linear in the markup's length.
// `tableCells`, when given, receives the places of the grids of the tables that stay tables;
// `attributes` the attributes of the start tags, read as Qt's importer reads them.
QString boundedMarkup(
    const QString& markup, qsizetype* elements = nullptr, qint64* tableCells = nullptr, qint64* attributes = nullptr);

} // namespace lectoria
