#pragma once

#include "lead_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#ifdef __x86_64__
#include <immintrin.h>
#endif

// Text scanned in blocks of 64 bytes, each byte a bit in a mask, so that characters and line
// ends are found with a few word operations per block rather than a branch per byte.

inline constexpr std::ptrdiff_t BlockSize = 64;

// Asks for the bytes far enough ahead of a block to hide memory latency, which the hardware
// prefetcher alone does not, into the second-level cache: that measured as fast as the first
// and leaves the first to the work at hand. The address is reckoned as a number, since it may
// lie past the text, which a prefetch allows but pointer arithmetic does not.
inline void PrefetchAhead(const char* block)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(block) + 64 * BlockSize), 0, 2);
}

struct BlockMasks {
    std::uint64_t lead = 0;
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
    std::uint64_t nul = 0;  // where a text ends
};

// Classifies whole blocks of bytes; the lead-byte ranges are prepared once per text. A byte is
// in a range when (byte - first), wrapping, is at most the range's width.
class BlockScanner {
public:
#ifdef __x86_64__
    explicit BlockScanner(const LeadByteSet& leadBytes)
    {
        for (const auto range : leadBytes.Ranges()) {
            firsts_[rangeCount_] = _mm_set1_epi8(static_cast<char>(range.first));
            widths_[rangeCount_] = _mm_set1_epi8(static_cast<char>(range.last - range.first));
            ++rangeCount_;
        }
    }
#else
    explicit BlockScanner(const LeadByteSet& leadBytes) : leadBytes_(leadBytes) { }
#endif

    BlockMasks MasksOf(const char* block) const
    {
        BlockMasks masks;
#ifdef __x86_64__
        PrefetchAhead(block);
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
            __m128i lead = _mm_setzero_si128();
            for (int range = 0; range < rangeCount_; ++range) {
                const __m128i beyond = _mm_subs_epu8(_mm_sub_epi8(bytes, firsts_[range]), widths_[range]);
                lead = _mm_or_si128(lead, _mm_cmpeq_epi8(beyond, _mm_setzero_si128()));
            }
            const int shift = 16 * part;
            masks.lead |= Bits(lead) << shift;
            masks.nul |= Bits(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) << shift;
            masks.cr |= Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))) << shift;
            masks.lf |= Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))) << shift;
        }
#else
        for (std::ptrdiff_t i = 0; i < BlockSize; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (leadBytes_.Contains(static_cast<unsigned char>(block[i]))) masks.lead |= bit;
            if (block[i] == '\0') masks.nul |= bit;
            if (block[i] == '\r') masks.cr |= bit;
            if (block[i] == '\n') masks.lf |= bit;
        }
#endif
        return masks;
    }

private:
#ifdef __x86_64__
    static std::uint64_t Bits(__m128i flags)
    {
        return static_cast<std::uint16_t>(_mm_movemask_epi8(flags));
    }

    static constexpr int MaximumRanges = 6;
    __m128i firsts_[MaximumRanges];
    __m128i widths_[MaximumRanges];
    int rangeCount_ = 0;
#else
    const LeadByteSet& leadBytes_;
#endif
};

#ifdef __x86_64__
// The same, 32 bytes at a time, on processors with AVX2; every member is to be called from
// code compiled for AVX2 only.
class Avx2BlockScanner {
public:
    __attribute__((target("avx2"))) explicit Avx2BlockScanner(const LeadByteSet& leadBytes)
    {
        for (const auto range : leadBytes.Ranges()) {
            firsts_[rangeCount_] = _mm256_set1_epi8(static_cast<char>(range.first));
            widths_[rangeCount_] = _mm256_set1_epi8(static_cast<char>(range.last - range.first));
            ++rangeCount_;
        }
    }

    __attribute__((target("avx2"))) BlockMasks MasksOf(const char* block) const
    {
        PrefetchAhead(block);
        BlockMasks masks;
        for (int part = 0; part < 2; ++part) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * part));
            __m256i lead = _mm256_setzero_si256();
            for (int range = 0; range < rangeCount_; ++range) {
                const __m256i beyond = _mm256_subs_epu8(_mm256_sub_epi8(bytes, firsts_[range]), widths_[range]);
                lead = _mm256_or_si256(lead, _mm256_cmpeq_epi8(beyond, _mm256_setzero_si256()));
            }
            const int shift = 32 * part;
            masks.lead |= Bits(lead) << shift;
            masks.nul |= Bits(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())) << shift;
            masks.cr |= Bits(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r'))) << shift;
            masks.lf |= Bits(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'))) << shift;
        }
        return masks;
    }

private:
    __attribute__((target("avx2"))) static std::uint64_t Bits(__m256i flags)
    {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(flags));
    }

    static constexpr int MaximumRanges = 6;
    __m256i firsts_[MaximumRanges];
    __m256i widths_[MaximumRanges];
    int rangeCount_ = 0;
};
#endif

// Whether this processor has AVX2.
bool HasAvx2();

namespace byte_blocks_detail {

// The same loop for each scanner, since a loop built for the baseline processor cannot take in
// the wider scans; `consume` is taken into each.
template<typename Consume> Consume ForEachBlockSse2(const LeadByteSet& leadBytes, const char* blocks, std::ptrdiff_t count, Consume consume)
{
    const BlockScanner scanner(leadBytes);
    for (std::ptrdiff_t i = 0; i < count; ++i) consume(i, scanner.MasksOf(blocks + i * BlockSize));
    return consume;
}

#ifdef __x86_64__
template<typename Consume>
__attribute__((target("avx2"))) Consume ForEachBlockAvx2(
    const LeadByteSet& leadBytes, const char* blocks, std::ptrdiff_t count, Consume consume)
{
    const Avx2BlockScanner scanner(leadBytes);
    for (std::ptrdiff_t i = 0; i < count; ++i) consume(i, scanner.MasksOf(blocks + i * BlockSize));
    return consume;
}
#endif

}  // namespace byte_blocks_detail

// Hands the masks of `count` whole blocks, in order, to `consume(index, masks)`, scanned with
// AVX2 where the processor has it, and returns `consume` as it is then. What is
// carried from block to block is best kept in `consume` itself: a copy of its own, it stays
// in registers, where state reached through a reference has to go through memory, as any
// store might change it.
template<typename Consume> Consume ForEachBlock(const LeadByteSet& leadBytes, const char* blocks, std::ptrdiff_t count, Consume consume)
{
#ifdef __x86_64__
    if (HasAvx2()) return byte_blocks_detail::ForEachBlockAvx2(leadBytes, blocks, count, consume);
#endif
    return byte_blocks_detail::ForEachBlockSse2(leadBytes, blocks, count, consume);
}

namespace byte_blocks_detail {

inline constexpr std::uint64_t EvenBits = 0x5555555555555555;
inline constexpr std::uint64_t OddBits = ~EvenBits;

}  // namespace byte_blocks_detail

// The bytes of a block that are the second byte of a two-byte character. `carry` says whether
// the block's first byte is one, and is set to whether the next block's first byte is one.
// Within a run of lead bytes that starts a character, every other byte from the second on,
// and the byte after the run if the run is odd, is a second byte; adding each run's first bit
// to the run marks its span, and the parity of the run's start picks the bits.
[[gnu::always_inline]] inline std::uint64_t SecondBytes(std::uint64_t lead, std::uint64_t& carry)
{
    using namespace byte_blocks_detail;
    const std::uint64_t leads = lead & ~carry;  // a second byte leads nothing
    const std::uint64_t starts = leads & ~(leads << 1);
    const std::uint64_t evenSpans = (leads + (starts & EvenBits)) ^ leads;
    std::uint64_t oddStartsSum;
    const bool oddRunReachesEnd = __builtin_add_overflow(leads, starts & OddBits, &oddStartsSum);
    const std::uint64_t oddSpans = oddStartsSum ^ leads;
    const std::uint64_t second = (evenSpans & OddBits) | (oddSpans & EvenBits) | carry;
    carry = oddRunReachesEnd ? 1 : 0;
    return second;
}

// What the scan of one block passes on to the next.
struct ScanCarry {
    std::uint64_t secondByte = 0;  // the next block starts with a second byte
    std::uint64_t crLineEnd = 0;  // the block ended with a CR that is a line end
};

// The line ends of a block: the CR and LF bytes that are not second bytes are line ends, a CR
// with an LF right after it the two bytes of one.
struct BlockLineEnds {
    std::uint64_t second;  // the second bytes of two-byte characters
    std::uint64_t pairLfs;  // the LFs of CR LF pairs
    std::uint64_t lone;  // CRs and LFs that are line ends of their own
};

// `nextStartsWithLf` tells whether the byte after the block is an LF.
[[gnu::always_inline]] inline BlockLineEnds LineEndsOf(const BlockMasks& masks, bool nextStartsWithLf, ScanCarry& carry)
{
    const std::uint64_t second = SecondBytes(masks.lead, carry.secondByte);
    const std::uint64_t cr = masks.cr & ~second;
    const std::uint64_t lf = masks.lf & ~second;
    const std::uint64_t pairLfs = lf & ((cr << 1) | carry.crLineEnd);
    const std::uint64_t pairCrs = cr & ((lf >> 1) | (std::uint64_t{nextStartsWithLf} << 63));
    carry.crLineEnd = cr >> 63;
    return {second, pairLfs, (cr & ~pairCrs) | (lf & ~pairLfs)};
}

// Whether the byte at `at` begins a character, given that the byte at `knownStart` does. The
// byte after one that is no lead byte always begins a character, and the lead bytes after it
// pair up; so only the run of lead bytes just before `at` is looked at.
inline bool BeginsCharacter(std::string_view bytes, std::size_t knownStart, std::size_t at, const LeadByteSet& leads)
{
    std::size_t runStart = at;
    while (runStart > knownStart && leads.Contains(static_cast<unsigned char>(bytes[runStart - 1]))) --runStart;
    return (at - runStart) % 2 == 0;
}

// What the line-end scan carries into the block at `at` (a whole number of blocks into the
// bytes), found from the bytes before it: back to `knownStart`, where a character begins.
inline ScanCarry ScanCarryAt(std::string_view bytes, std::size_t knownStart, std::size_t at, const LeadByteSet& leads)
{
    if (at == 0) return {};
    const bool crBeginsCharacter = bytes[at - 1] == '\r' && BeginsCharacter(bytes, knownStart, at - 1, leads);
    return {BeginsCharacter(bytes, knownStart, at, leads) ? 0u : 1u, crBeginsCharacter ? 1u : 0u};
}
