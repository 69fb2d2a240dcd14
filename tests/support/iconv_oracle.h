#pragma once

#include <optional>
#include <string>

// glibc's iconv "CP932", the independent judge of the codec.
// The character that the bytes decode to as one character, if iconv takes them so.
std::optional<char32_t> IconvDecodeOne(const std::string& bytes);
// The bytes iconv writes for a character, if it can.
std::optional<std::string> IconvEncode(char32_t character);
