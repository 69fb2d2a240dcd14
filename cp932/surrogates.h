#pragma once

#include <cstddef>
#include <string_view>

// The halves of UTF-16 surrogate pairs, which the text's pieces and places never part.
constexpr bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}
constexpr bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}
// Whether `at` stands between the two halves of a pair.
constexpr bool SplitsSurrogatePair(std::u16string_view units, std::size_t at)
{
    return at > 0 && at < units.size() && IsHighSurrogate(units[at - 1]) && IsLowSurrogate(units[at]);
}
