#pragma once

#include <cstddef>
#include <limits>

// An offset into the text for Qt's interfaces, which take an int: one past the largest int is
// given as the largest, never wrapped round to a negative.
constexpr int ClampedToInt(std::size_t offset)
{
    constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(offset < largest ? offset : largest);
}
