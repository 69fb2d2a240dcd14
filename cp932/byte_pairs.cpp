#include "byte_pairs.h"

#include "byte_blocks.h"

#include <array>
#include <cstring>

namespace {

// For each byte, how many bits it has set and where, in order.
struct BitsOfByte {
    std::uint8_t count = 0;
    std::uint8_t positions[8] = {};
};

constexpr std::array<BitsOfByte, 256> BitsOfBytes = [] {
    std::array<BitsOfByte, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (std::uint8_t bit = 0; bit < 8; ++bit)
            if ((byte >> bit & 1) != 0) table[byte].positions[table[byte].count++] = bit;
    }
    return table;
}();

}  // namespace

// The positions first, eight at a time whatever a byte of a mask holds, and then the pairs,
// so that no loop's end depends on a single block's marks.
std::size_t GatherBytePairs(const char* blocks, const std::uint64_t* marks, std::size_t count, std::uint16_t* pairs)
{
    static_assert(PairsSlack >= 8);
    std::size_t found = 0;
    for (std::size_t n = 0; n < count; ++n) {
        for (unsigned byte = 0; byte < 8; ++byte) {
            const BitsOfByte& bits = BitsOfBytes[marks[n] >> (8 * byte) & 0xFF];
            const auto base = static_cast<std::uint16_t>(n * BlockSize + 8 * byte);
            for (std::size_t j = 0; j < 8; ++j) pairs[found + j] = static_cast<std::uint16_t>(bits.positions[j] + base);
            found += bits.count;
        }
    }
    for (std::size_t k = 0; k < found; ++k) std::memcpy(&pairs[k], blocks + pairs[k], 2);
    return found;
}
