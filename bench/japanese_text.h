#pragma once

#include <cstddef>
#include <string>

// Valid Shift_JIS Japanese prose of about `size` bytes: kanji, hiragana, some ASCII and
// half-width katakana, lines of 20 to 80 bytes ending in `lineEnd` (none when empty).
std::string JapaneseText(std::size_t size, const std::string& lineEnd);

// ASCII text of at least `size` bytes, lines of 64 bytes ending in CR LF.
std::string AsciiText(std::size_t size);
