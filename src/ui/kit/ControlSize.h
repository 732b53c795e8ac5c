#pragma once

namespace lectoria {

// The size class of a switch, segmented control or spinner.
enum class ControlSize { mini, small, regular, large };

} // namespace lectoria
