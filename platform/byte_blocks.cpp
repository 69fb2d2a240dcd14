#include "byte_blocks.h"

namespace {

constexpr std::uint64_t EvenBits = 0x5555555555555555;
constexpr std::uint64_t OddBits = ~EvenBits;

}  // namespace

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

