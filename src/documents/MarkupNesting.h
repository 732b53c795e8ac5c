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
// Linear in the markup's length; the markup itself when nothing is that deep. `elements`, when given,
// receives the number of elements the markup opens (start tags, void and self-closed ones included).
QString flattenedMarkup(const QString& markup, int maximumDepth = maximumMarkupDepth, qsizetype* elements = nullptr);

} // namespace lectoria
