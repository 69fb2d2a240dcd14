#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The two bytes at each marked position of whole 64-byte blocks, as one 16-bit read takes
// them, in order: a loop over characters can then look each up without stepping to it.
// `marks` holds a mask per block, bit i for the block's byte i; at most MaximumPairBlocks
// blocks at a time, the last with a byte after it. `pairs` needs room for every byte of the
// blocks and PairsSlack more, which the gathering may write past the pairs it returns.
inline constexpr std::size_t PairsSlack = 32;
inline constexpr std::size_t MaximumPairBlocks = 1024;

// Returns how many pairs it wrote.
std::size_t GatherBytePairs(const char* blocks, const std::uint64_t* marks, std::size_t count, std::uint16_t* pairs);

// Writes one pair as its bytes, a pair whose second byte in memory is 0 as its first byte alone,
// and returns the end of what it wrote. Both bytes are stored every time; a one-byte pair's
// spare byte is overwritten next. The width comes from the second byte: on a little-endian
// processor, adding FF00 carries into bit 16 just when it is not 0.
inline char* WritePair(std::uint16_t pair, char* out)
{
    std::memcpy(out, &pair, 2);
    if constexpr (std::endian::native == std::endian::little) return out + 1 + ((pair + 0xFF00u) >> 16);
    return out + ((pair & 0xFF) != 0 ? 2 : 1);
}
