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
constexpr bool IsByteMark(char16_t unit) { return unit > FirstByteMark && unit <= FirstByteMark + 0xFF; }

// A stretch of the decoded bytes whose line does not come back from EncodeCp932 as it was
// read, because it holds one of the code page's duplicate codes that iconv does not choose.
struct LineInOtherCodes {
    std::size_t line;  // from 0
    std::size_t offset;
    std::size_t length;  // without the line end
};

struct Cp932Decoding {
    std::size_t length;  // UTF-16 units written
    std::vector<LineInOtherCodes> linesInOtherCodes;
};

// Decodes into `out`, which must have room for bytes.size() units.
Cp932Decoding DecodeCp932(std::string_view bytes, char16_t* out);

std::u16string DecodeCp932(std::string_view bytes);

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
