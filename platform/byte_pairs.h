#pragma once

#include <cstddef>
#include <cstdint>

// The two bytes at each marked position of whole 64-byte blocks, as one 16-bit read takes
// them, in order: a loop over characters can then look each up without stepping to it.
// `marks` holds a mask per block, bit i for the block's byte i; at most MaximumPairBlocks
// blocks at a time, the last with a byte after it. `pairs` needs room for every byte of the blocks and PairsSlack more, which
// the gathering may write past the pairs it returns.
inline constexpr std::size_t PairsSlack = 32;
inline constexpr std::size_t MaximumPairBlocks = 1024;

// Returns how many pairs it wrote; AVX-512 where the processor has the compressing kind.
std::size_t GatherBytePairs(const char* blocks, const std::uint64_t* marks, std::size_t count, std::uint16_t* pairs);

// The reverse: `count` pairs written as their bytes, a pair whose second byte in memory is 0
// as its first byte alone. Returns the end of what it wrote, or nothing when a pair is 0.
// `out` needs room for two bytes a pair and PackSlack more, which the packing may write past
// its end.
inline constexpr std::size_t PackSlack = 64;

char* PackBytePairs(const std::uint16_t* pairs, std::size_t count, char* out);

namespace byte_pairs_detail {

std::size_t GatherBytePairsPortable(const char* blocks, const std::uint64_t* marks, std::size_t count, std::uint16_t* pairs);

#ifdef __x86_64__
bool HasAvx512Compress();
std::size_t GatherBytePairsAvx512(const char* blocks, const std::uint64_t* marks, std::size_t count, std::uint16_t* pairs);
#endif

char* PackBytePairsPortable(const std::uint16_t* pairs, std::size_t count, char* out);

#ifdef __x86_64__
char* PackBytePairsAvx512(const std::uint16_t* pairs, std::size_t count, char* out);
#endif

}  // namespace byte_pairs_detail
