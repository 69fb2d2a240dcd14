#pragma once

#include "lead_bytes.h"

#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Text scanned in blocks of 64 bytes, each byte a bit in a mask, so that characters and line
// ends are found with a few word operations per block rather than a branch per byte.

inline constexpr std::ptrdiff_t BlockSize = 64;
// Far enough ahead to hide memory latency, which the hardware prefetcher alone does not here.
inline constexpr std::ptrdiff_t PrefetchDistance = 16 * BlockSize;

struct BlockMasks {
    std::uint64_t lead = 0;
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
    std::uint64_t high = 0;  // bytes from 0x80 up
};

// Classifies blocks of bytes; the lead-byte ranges are prepared once per text.
class BlockScanner {
public:
    explicit BlockScanner(const LeadByteSet& leadBytes) : leadBytes_(leadBytes)
    {
#ifdef __SSE2__
        for (const auto range : leadBytes.Ranges()) {
            firsts_[rangeCount_] = _mm_set1_epi8(static_cast<char>(range.first));
            widths_[rangeCount_] = _mm_set1_epi8(static_cast<char>(range.last - range.first));
            ++rangeCount_;
        }
#endif
    }

    BlockMasks MasksOf(const char* block, std::ptrdiff_t length) const
    {
        BlockMasks masks;
#ifdef __SSE2__
        if (length == BlockSize) {
            __builtin_prefetch(block + PrefetchDistance);
            for (int part = 0; part < 4; ++part) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
                __m128i lead = _mm_setzero_si128();
                for (int range = 0; range < rangeCount_; ++range) {
                    // In the range when (byte - first), wrapping, is at most the width.
                    const __m128i offset = _mm_sub_epi8(bytes, firsts_[range]);
                    const __m128i beyond = _mm_subs_epu8(offset, widths_[range]);
                    lead = _mm_or_si128(lead, _mm_cmpeq_epi8(beyond, _mm_setzero_si128()));
                }
                const int shift = 16 * part;
                masks.lead |= Bits(lead) << shift;
                masks.high |= Bits(bytes) << shift;
                masks.cr |= Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))) << shift;
                masks.lf |= Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))) << shift;
            }
            return masks;
        }
#endif
        for (std::ptrdiff_t i = 0; i < length; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (leadBytes_.Contains(static_cast<unsigned char>(block[i]))) masks.lead |= bit;
            if (static_cast<unsigned char>(block[i]) >= 0x80) masks.high |= bit;
            if (block[i] == '\r') masks.cr |= bit;
            if (block[i] == '\n') masks.lf |= bit;
        }
        return masks;
    }

private:
#ifdef __SSE2__
    static std::uint64_t Bits(__m128i flags) { return static_cast<std::uint16_t>(_mm_movemask_epi8(flags)); }

    static constexpr int MaximumRanges = 6;
    __m128i firsts_[MaximumRanges];
    __m128i widths_[MaximumRanges];
    int rangeCount_ = 0;
#endif
    const LeadByteSet& leadBytes_;
};

// The bytes of a block that are the second byte of a two-byte character. `carry` says whether
// the block's first byte is one, and is set to whether the next block's first byte is one.
std::uint64_t SecondBytes(std::uint64_t lead, std::uint64_t& carry);
