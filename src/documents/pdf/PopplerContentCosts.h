#pragma once

// What poppler's content costs to draw, read from classes of poppler's own interface that it exports
// without type information: compiled apart, outside the sanitizer's check of the type of every call.
#include <array>

class Function;
class GfxTilingPattern;

namespace lectoria::PopplerContentCosts {

// What one evaluation of a function costs, as a number of simple ones: a calculator function by the
// length of its program, a sampled one by the corners it interpolates between.
double functionCost(const Function* function);

// Whether a pattern cell's content draws nothing but itself: no forms, patterns, glyph procedures or
// soft masks that would run more content, and no more than a short content of its own. Such a cell
// can be drawn once by the device and copied, outside the page's own checks of its work.
bool drawsOnlyItself(GfxTilingPattern* pattern);

// The cell's box in pattern space: x and y of one corner, then of the other.
std::array<double, 4> cellBox(GfxTilingPattern* pattern);

} // namespace lectoria::PopplerContentCosts
