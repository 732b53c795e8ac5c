#pragma once

#include <functional>

namespace lectoria {

// Token dates are seconds (with fraction) since 2001-01-01 00:00:00 UTC, kept as a double: a
// QDateTime would round them to milliseconds.
inline constexpr double referenceDateUnixOffset = 978307200.0;

// The current wall-clock time as such a date.
double referenceDateNow();

// Where the account objects read the current time; tests pass their own.
using DateSource = std::function<double()>;

} // namespace lectoria
