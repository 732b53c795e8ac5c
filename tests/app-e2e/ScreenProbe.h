#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <optional>

namespace lectoria::test {

// What the display shows, read back as a user's eyes would: a picture of part of the screen, and where
// a colour is painted in it.
namespace screenprobe {

// That part of the display as it is now (the whole display's picture, cut).
QImage grab(const QRect& area);
// The smallest rectangle holding every pixel within `tolerance` (per channel) of `colour`, in the
// picture's coordinates; nothing when no pixel is.
std::optional<QRect> regionOf(const QImage& picture, const QColor& colour, int tolerance = 6);

} // namespace screenprobe

} // namespace lectoria::test
