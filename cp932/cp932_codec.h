#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Shift_JIS (code page 932) bytes to the UTF-16 text an editor shows, and back.
//
// Decoding steps through characters as the code page does: a lead byte and the byte after it
// are one character. CR LF becomes u'\n', the only line break. Every byte of something that is
// no character (a lone CR or LF, an invalid pair, a lone lead byte, 80, A0, FD-FF) becomes the
// byte mark U+F700 + byte, so it shows, stays apart from its neighbours and is written back as
// that byte. Decoding never gives more UTF-16 units than it was given bytes.

inline constexpr char16_t FirstByteMark = 0xF700;

// Whether a unit is the mark of a byte (the mark of NUL excepted: a text never holds NUL).
constexpr bool IsByteMark(char16_t unit)
{
    return unit > FirstByteMark && unit <= FirstByteMark + 0xFF;
}

// Decodes into `out`, which must have room for bytes.size() units, and returns how many it wrote.
std::size_t DecodeCp932(std::string_view bytes, char16_t* out);

std::u16string DecodeCp932(std::string_view bytes);

// How many units DecodeCp932 gives for the bytes, found without decoding them: a byte each,
// less one for each pair that makes a character and each CR LF.
std::size_t DecodedLength(std::string_view bytes);

// A character code page 932 cannot hold, and where it stands (line and column from 1, in characters).
struct Unencodable {
    std::size_t line;
    std::size_t column;
    char32_t character;
};

// Appends the bytes of `text` to `out`, every character in the code that iconv's CP932 encoder
// chooses and every line break (u'\n', u'\r', U+2028, U+2029) as CR LF. Stops at the first
// character the code page cannot hold and tells which; `out` is then incomplete.
std::optional<Unencodable> EncodeCp932(std::u16string_view text, std::string& out);

// What the bytes EncodeCp932 writes for `text` are to read back as: each character as the code
// it is written with reads on its own (U+301C, written as 8160, reads back as U+FF5E), every
// line break as u'\n', and each byte mark as itself. Characters the code page cannot hold stay.
std::u16string ReadBackCp932(std::u16string_view text);
