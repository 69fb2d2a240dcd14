#include "byte_pairs.h"

#include "byte_blocks.h"

#include <array>
#include <cstring>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace byte_pairs_detail {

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
std::size_t GatherBytePairsPortable(const char* blocks, const std::uint64_t* marks, std::size_t count, std::uint16_t* pairs)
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

// Checked once at the end, the loop has no branch: pair - 1 sets bit 31 only for a pair of 0.
char* PackBytePairsPortable(const std::uint16_t* pairs, std::size_t count, char* out)
{
    std::uint32_t zeroSeen = 0;
    for (std::size_t k = 0; k < count; ++k) {
        zeroSeen |= pairs[k] - 1u;
        out = WritePair(pairs[k], out);
    }
    return zeroSeen >> 31 != 0 ? nullptr : out;
}

#ifdef __x86_64__
// Each byte beside the one after it as a 16-bit unit, 32 of them at a time, compressed to the
// marked ones.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) std::size_t GatherBytePairsAvx512(const char* blocks, const std::uint64_t* marks, std::size_t count, std::uint16_t* pairs)
{
    std::size_t found = 0;
    for (std::size_t n = 0; n < count; ++n) {
        for (int half = 0; half < 2; ++half) {
            const char* const at = blocks + n * BlockSize + 32 * half;
            const __m512i first = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
            const __m512i next = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)));
            const auto mask = static_cast<__mmask32>(marks[n] >> (32 * half));
            _mm512_storeu_si512(pairs + found, _mm512_maskz_compress_epi16(mask, _mm512_or_si512(first, _mm512_slli_epi16(next, 8))));
            found += static_cast<std::size_t>(__builtin_popcount(mask));
        }
    }
    return found;
}

// 32 pairs at a time, their bytes compressed to those that are not 0.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) char* PackBytePairsAvx512(const std::uint16_t* pairs, std::size_t count, char* out)
{
    __mmask32 zeros = 0;
    for (std::size_t k = 0; k < count; k += 32) {
        const auto taken = count - k >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((std::uint32_t{1} << (count - k)) - 1);
        const __m512i codes = _mm512_maskz_loadu_epi16(taken, pairs + k);
        zeros |= _mm512_mask_cmpeq_epi16_mask(taken, codes, _mm512_setzero_si512());
        const __mmask64 bytes = _mm512_test_epi8_mask(codes, codes);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(bytes, codes));
        out += __builtin_popcountll(bytes);
    }
    return zeros != 0 ? nullptr : out;
}
#endif

}  // namespace byte_pairs_detail

std::size_t GatherBytePairs(const char* blocks, const std::uint64_t* marks, std::size_t count, std::uint16_t* pairs)
{
    using namespace byte_pairs_detail;
#ifdef __x86_64__
    if (HasAvx512Compress()) return GatherBytePairsAvx512(blocks, marks, count, pairs);
#endif
    return GatherBytePairsPortable(blocks, marks, count, pairs);
}

char* PackBytePairs(const std::uint16_t* pairs, std::size_t count, char* out)
{
    using namespace byte_pairs_detail;
#ifdef __x86_64__
    if (HasAvx512Compress()) return PackBytePairsAvx512(pairs, count, out);
#endif
    return PackBytePairsPortable(pairs, count, out);
}

bool PackBytePairsInRuns() { return HasAvx512Compress(); }
