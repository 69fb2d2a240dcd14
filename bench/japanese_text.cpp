/*
 * Builds benchmark text in memory by appending whole lines until the asked size is reached, so a
 * result can run slightly over.
 */
#include "japanese_text.h"

#include <random>

std::string JapaneseText(std::size_t size, const std::string& lineEnd)
{
    // The fixed seed makes equal arguments give identical bytes in every run.
    std::mt19937 random(932);
    std::string text;
    text.reserve(size + 128);
    while (text.size() < size) {
        // 20 to 79; a two-byte character begun at byte 79 makes 80.
        const std::size_t lineLength = 20 + random() % 60;
        const std::size_t lineStart = text.size();
        while (text.size() - lineStart < lineLength) {
            const unsigned kind = random() % 10;
            if (kind < 4) {  // kanji of level 1
                text += static_cast<char>(0x89 + random() % 15);
                const unsigned trail = 0x40 + random() % 188;
                // 0x7F is no valid trail byte: 0x7F becomes 0x80, and the highest, 0xFB, becomes
                // 0xFC.
                text += static_cast<char>(trail >= 0x7F ? trail + 1 : trail);
            } else if (kind < 8) {  // hiragana
                text += '\x82';
                text += static_cast<char>(0x9F + random() % 83);
            } else if (kind < 9) {
                text += static_cast<char>('A' + random() % 26);
            } else {  // half-width katakana
                text += static_cast<char>(0xA6 + random() % 58);
            }
        }
        text += lineEnd;
    }
    return text;
}

std::string AsciiText(std::size_t size)
{
    std::string ascii;
    // A size of 100 gives 128 bytes; the excess stays below 64, so appending never reallocates.
    ascii.reserve(size + 64);
    while (ascii.size() < size) ascii += "The quick brown fox jumps over the lazy dog, 0123456789 times.\r\n";
    return ascii;
}
