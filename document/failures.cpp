/*
 * Builds the message texts that the failures carry to the user. Each constructor puts its whole
 * sentence together and hands it to Exception, so a caller supplies only the facts and nothing is
 * formatted when the message is read. Describe serves the one failure that has to name a
 * character.
 */
#include "failures.h"

#include <cstdio>

namespace {

// The character as UTF-8 with its code point, or the code point alone where the character
// would not show (controls, surrogate halves, private use).
std::string Describe(char32_t character)
{
    // Room for ten characters, as in U+FFFFFFFF, and the closing NUL, so even a value beyond
    // Unicode fits.
    char codePoint[16];
    std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(character));
    // D800 to F8FF covers the surrogate halves and the private use area, so a byte mark such as
    // U+F785 is given by its code point alone.
    const bool shows = character >= 0x20 && character != 0x7F && !(character >= 0x80 && character < 0xA0)
        && !(character >= 0xD800 && character < 0xF900) && character < 0xF0000;
    if (!shows) return codePoint;
    std::string utf8;
    if (character < 0x80) {
        utf8 += static_cast<char>(character);
    } else if (character < 0x800) {
        utf8 += static_cast<char>(0xC0 | (character >> 6));
        utf8 += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        // U+3042 gives E3 81 82: its top 4 bits, then two groups of 6.
        utf8 += static_cast<char>(0xE0 | (character >> 12));
        utf8 += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (character >> 18));
        utf8 += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (character & 0x3F));
    }
    return "「" + utf8 + "」(" + codePoint + ")";
}

}  // namespace

EFOpenError::EFOpenError(const std::string& fullPath, const std::string& reason)
    : Exception("ファイル \"" + fullPath + "\". " + reason + " は開けません")
{
}

EFCreateError::EFCreateError(const std::string& fullPath, const std::string& reason)
    : Exception("ファイル \"" + fullPath + "\". " + reason + " を作成できません")
{
}

EWriteError::EWriteError() : Exception("ストリームへの書き込みエラー") { }

EInvalidOperation::EInvalidOperation() : Exception("文字列の大きさがメモの制限を越えました") { }

EUnencodableCharacter::EUnencodableCharacter(std::size_t line, std::size_t column, char32_t character)
    : Exception(std::to_string(line) + " 行 " + std::to_string(column) + " 文字目の文字 " + Describe(character)
        + " は DAT ファイル (Shift_JIS) に書けないため、保存できません")
{
}

EByteMarkReadsOtherwise::EByteMarkReadsOtherwise(std::size_t line, std::size_t column, unsigned char byte)
    : Exception([&] {
          // Two hex digits and the closing NUL.
          char hex[3];
          std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(byte));
          return std::to_string(line) + " 行 " + std::to_string(column) + " 文字目のバイト " + hex
              + " は、そのまま書くと読み込むときに別の文字になるため、保存できません";
      }())
{
}

EOutOfMemory::EOutOfMemory() : Exception("メモリが足りません") { }
