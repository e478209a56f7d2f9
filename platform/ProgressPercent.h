#pragma once

#include <cmath>
#include <cstdint>

namespace Veridock::Platform {

// The percentage reported for progress bytes of an announced maximum (not 0): halves go away from
// zero, so 1 of 200 is 1 and 199 of 200 is already 100; more than the maximum gives more than 100.
inline int ProgressPercent(uint64_t progress, uint64_t maximum)
{
    return static_cast<int>(std::lround(static_cast<double>(progress) / (static_cast<double>(maximum) / 100.0)));
}

} // namespace Veridock::Platform
