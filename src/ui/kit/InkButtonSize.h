#pragma once

namespace lectoria {

enum class InkButtonSize { regular, large, prominent };

// What a size means for an ink or outline button: label size and height in points, and whether
// the button spans all the width it is offered.
struct InkButtonMetrics {
    int fontSize;
    int height;
    bool fillsWidth;
};

constexpr InkButtonMetrics inkButtonMetrics(InkButtonSize size)
{
    switch (size) {
    case InkButtonSize::regular:
        return { 13, 32, false };
    case InkButtonSize::large:
        return { 14, 40, true };
    case InkButtonSize::prominent:
        return { 15, 48, true };
    }
    return { 13, 32, false };
}

} // namespace lectoria
