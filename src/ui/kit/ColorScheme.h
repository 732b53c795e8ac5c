#pragma once

namespace lectoria {

// The look a window is drawn in. Windows pass it explicitly; it is never read from the desktop theme.
enum class ColorScheme { light, dark };

} // namespace lectoria
