// Host values reach 32-bit fields through floating-point arithmetic that
// may leave their range: they are truncated towards zero and saturated.
#pragma once

#include <cstdint>
#include <limits>

// Truncation towards zero, saturated to 32 bits; NaN gives 0.
inline int32_t saturating_truncation(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}
