#include "normalize_line_breaks.h"

#include <algorithm>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The text is scanned in blocks of 64 bytes, each byte a bit in a mask, so that line ends are
// classified with a few word operations per block rather than a branch per byte.
namespace {

constexpr std::ptrdiff_t BlockSize = 64;
// Far enough ahead to hide memory latency, which the hardware prefetcher alone does not here.
constexpr std::ptrdiff_t PrefetchDistance = 16 * BlockSize;
constexpr std::uint64_t EvenBits = 0x5555555555555555;
constexpr std::uint64_t OddBits = ~EvenBits;

struct BlockMasks {
    std::uint64_t lead = 0;
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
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
                masks.cr |= Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))) << shift;
                masks.lf |= Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))) << shift;
            }
            return masks;
        }
#endif
        for (std::ptrdiff_t i = 0; i < length; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (leadBytes_.Contains(static_cast<unsigned char>(block[i]))) masks.lead |= bit;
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
// Within a run of lead bytes that starts a character, every other byte from the second on,
// and the byte after the run if the run is odd, is a second byte; adding each run's first bit
// to the run marks its span, and the parity of the run's start picks the bits.
std::uint64_t SecondBytes(std::uint64_t lead, std::uint64_t& carry)
{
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

// Calls `visit` with each CR or LF that is a line end of its own, not yet a CR LF pair.
template <typename Visit>
void ForEachLoneLineEnd(std::string_view bytes, const LeadByteSet& leadBytes, Visit&& visit)
{
    const char* const end = bytes.data() + bytes.size();
    std::uint64_t secondCarry = 0;
    std::uint64_t crEndsPreviousBlock = 0;
    const BlockScanner scanner(leadBytes);
    for (const char* block = bytes.data(); block < end; block += BlockSize) {
        const auto masks = scanner.MasksOf(block, std::min(BlockSize, end - block));
        const std::uint64_t second = SecondBytes(masks.lead, secondCarry);
        const std::uint64_t cr = masks.cr & ~second;
        const std::uint64_t lf = masks.lf & ~second;
        const std::uint64_t nextBlockStartsWithLf = end - block > BlockSize && block[BlockSize] == '\n';
        const std::uint64_t lfAfterCr = lf & ((cr << 1) | crEndsPreviousBlock);
        const std::uint64_t crBeforeLf = cr & ((lf >> 1) | (nextBlockStartsWithLf << 63));
        crEndsPreviousBlock = cr >> 63;
        for (std::uint64_t lone = (cr & ~crBeforeLf) | (lf & ~lfAfterCr); lone != 0; lone &= lone - 1)
            visit(block + __builtin_ctzll(lone));
    }
}

}  // namespace

std::size_t NormalizedLength(std::string_view bytes, const LeadByteSet& leadBytes)
{
    std::size_t length = bytes.size();
    ForEachLoneLineEnd(bytes, leadBytes, [&](const char*) { ++length; });
    return length;
}

namespace {

std::string BuildNormalized(std::string_view bytes, std::size_t length, const LeadByteSet& leadBytes)
{
    std::string normalized(length, '\0');
    char* out = normalized.data();
    const char* copied = bytes.data();
    ForEachLoneLineEnd(bytes, leadBytes, [&](const char* at) {
        out = std::copy(copied, at, out);
        *out++ = '\r';
        *out++ = '\n';
        copied = at + 1;
    });
    std::copy(copied, bytes.data() + bytes.size(), out);
    return normalized;
}

}  // namespace

// Every change adds a byte, so a text whose length stays needs no change at all.
std::string NormalizeLineBreaks(std::string_view bytes, const LeadByteSet& leadBytes)
{
    const std::size_t length = NormalizedLength(bytes, leadBytes);
    return length == bytes.size() ? std::string(bytes) : BuildNormalized(bytes, length, leadBytes);
}

std::string TakeNormalized(std::string&& bytes, const LeadByteSet& leadBytes)
{
    const std::size_t length = NormalizedLength(bytes, leadBytes);
    return length == bytes.size() ? std::move(bytes) : BuildNormalized(bytes, length, leadBytes);
}
