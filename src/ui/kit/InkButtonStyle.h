#pragma once

#include "ui/kit/InkButtonSize.h"

namespace lectoria {

// The filled button: a white label on ink.
struct InkButtonStyle {
    InkButtonSize size = InkButtonSize::regular;
};

// The outline button: an ink label on white inside a 1-point ink border.
struct OutlineButtonStyle {
    InkButtonSize size = InkButtonSize::regular;
};

} // namespace lectoria
