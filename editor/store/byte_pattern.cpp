/*
 * Finds a text in undecoded code page 932 bytes. Of() turns each unit of the text into the set of
 * bytes its one or two places may hold, then picks the two places that should turn up least often.
 * FindIn() runs a vector or bytewise filter over those two places and hands each candidate start
 * to MatchesAt(), which decodes from a character start and compares. The code tables are built
 * from the codec once and shared by Of() and MatchesAt(), so both agree on what a byte pair means.
 */
#include "byte_pattern.h"

#include "cp932/cp932_codec.h"
#include "cp932/lead_bytes.h"

#include <QChar>
#include <QStringView>

#include <algorithm>
#include <memory>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace {

// What the codec makes of single bytes and of pairs, and every code of each character, taken
// from the codec itself by decoding every byte and pair once.
struct CodeTables {
    std::array<char16_t, 256> singles{};  // a byte that is no lead byte, or a lone one: its unit
    std::vector<char16_t> pairs;  // lead * 256 + trail: the character, or 0 for none
    struct Code {
        char32_t folded;
        char16_t character;
        std::uint16_t code;  // one byte, or lead * 256 + trail
    };
    // Unsorted; Of() walks the whole list for each unit of the text that is not a byte mark.
    std::vector<Code> codes;

    // Full size from the start, so that any lead and trail index it without a bounds check. Trail
    // 0 is not decoded below and its entries stay 0.
    CodeTables() : pairs(0x10000)
    {
        const LeadByteSet& leads = DatLeadBytes();
        for (unsigned byte = 1; byte < 256; ++byte) {
            const std::string single(1, static_cast<char>(byte));
            singles[byte] = DecodeCp932(single)[0];
            if (!leads.Contains(static_cast<unsigned char>(byte))) {
                // Byte marks are left out of the codes because Of() works out a mark's byte by
                // subtraction.
                if (!IsByteMark(singles[byte])) Add(singles[byte], static_cast<std::uint16_t>(byte));
                continue;
            }
            for (unsigned trail = 1; trail < 256; ++trail) {
                const std::u16string units = DecodeCp932(std::string{static_cast<char>(byte), static_cast<char>(trail)});
                if (units.size() != 1 || IsByteMark(units[0])) continue;
                pairs[byte << 8 | trail] = units[0];
                Add(units[0], static_cast<std::uint16_t>(byte << 8 | trail));
            }
        }
    }

    // The folded form is stored with the code so that a search ignoring case folds only the unit
    // looked for, not the whole table again.
    void Add(char16_t character, std::uint16_t code) { codes.push_back({QChar::toCaseFolded(char32_t{character}), character, code}); }
};

// Built on the first call, and initialised once even when several threads call at the same time.
const CodeTables& Tables()
{
    static const CodeTables tables;
    return tables;
}

bool IsLead(unsigned char byte)
{
    return DatLeadBytes().Contains(byte);
}

// How common a byte is in Japanese text: the filter looks where the pattern's bytes are rare.
unsigned Commonness(unsigned char byte)
{
    if (byte >= 0x81 && byte <= 0x83) return 16;
    if (byte == ' ' || byte == '\r' || byte == '\n' || (byte >= 0x88 && byte <= 0x9F)) return 8;
    return 1;
}

// The result of one filter step: `next` is the first start not yet looked at, `count` the number
// of candidates written.
struct ScanStep {
    std::size_t next;
    std::size_t count;
};

constexpr std::size_t CandidateRoom = 256;

#ifdef __x86_64__
// Starts in [from, to) whose bytes at p and q are among the first N of a and b, stopping while
// there is room for a whole step of candidates.
template<int N>
ScanStep ScanSse2(const unsigned char* data, std::size_t from, std::size_t to, std::size_t p, std::size_t q, const unsigned char* a,
    const unsigned char* b, std::size_t* found)
{
    __m128i sa[N];
    __m128i sb[N];
    for (int k = 0; k < N; ++k) {
        sa[k] = _mm_set1_epi8(static_cast<char>(a[k]));
        sb[k] = _mm_set1_epi8(static_cast<char>(b[k]));
    }
    std::size_t count = 0;
    std::size_t i = from;
    // The load at `i + p` stays inside the text because `to` is at most size - length + 1 and `p`
    // is less than the length, so its last byte is at most size - 1. The second condition leaves
    // room for all 16 starts to be candidates.
    for (; i + 16 <= to && count + 16 <= CandidateRoom; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + p));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + q));
        __m128i ma = _mm_cmpeq_epi8(va, sa[0]);
        __m128i mb = _mm_cmpeq_epi8(vb, sb[0]);
        for (int k = 1; k < N; ++k) {
            ma = _mm_or_si128(ma, _mm_cmpeq_epi8(va, sa[k]));
            mb = _mm_or_si128(mb, _mm_cmpeq_epi8(vb, sb[k]));
        }
        // Takes the lowest set bit and clears it, so candidates come out in ascending order: a
        // mask of binary 10100 gives i + 2, then i + 4. MatchesAt() relies on that order for its
        // known start.
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ma, mb))); mask != 0; mask &= mask - 1)
            found[count++] = i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    return {i, count};
}

// The same scan, 32 starts at a time. Only this function is compiled for AVX2, so it may be called
// only after the processor has been asked.
template<int N>
[[gnu::target("avx2")]] ScanStep ScanAvx2(const unsigned char* data, std::size_t from, std::size_t to, std::size_t p, std::size_t q,
    const unsigned char* a, const unsigned char* b, std::size_t* found)
{
    __m256i sa[N];
    __m256i sb[N];
    for (int k = 0; k < N; ++k) {
        sa[k] = _mm256_set1_epi8(static_cast<char>(a[k]));
        sb[k] = _mm256_set1_epi8(static_cast<char>(b[k]));
    }
    std::size_t count = 0;
    std::size_t i = from;
    for (; i + 32 <= to && count + 32 <= CandidateRoom; i += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + p));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + q));
        __m256i ma = _mm256_cmpeq_epi8(va, sa[0]);
        __m256i mb = _mm256_cmpeq_epi8(vb, sb[0]);
        for (int k = 1; k < N; ++k) {
            ma = _mm256_or_si256(ma, _mm256_cmpeq_epi8(va, sa[k]));
            mb = _mm256_or_si256(mb, _mm256_cmpeq_epi8(vb, sb[k]));
        }
        for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(ma, mb))); mask != 0; mask &= mask - 1)
            found[count++] = i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    return {i, count};
}
#endif

}  // namespace

std::optional<BytePattern> BytePattern::Of(std::u16string_view text, bool caseSensitive)
{
    const CodeTables& tables = Tables();
    BytePattern pattern;
    pattern.text_ = text;
    pattern.caseSensitive_ = caseSensitive;
    std::vector<ByteSet> sets;
    const auto addTo = [](ByteSet& set, unsigned char byte) {
        if (std::find(set.bytes.begin(), set.bytes.begin() + static_cast<std::ptrdiff_t>(set.count), byte)
            != set.bytes.begin() + static_cast<std::ptrdiff_t>(set.count))
            return;
        // A ninth different byte gives up on the place: `any` is set and the eight bytes held no
        // longer describe it in full.
        if (set.count == MaxSetBytes)
            set.any = true;
        else
            set.bytes[set.count++] = byte;
    };
    for (const char16_t unit : text) {
        std::vector<std::uint16_t> codes;
        if (IsByteMark(unit)) {
            codes.push_back(static_cast<std::uint16_t>(unit - FirstByteMark));
        } else {
            const char32_t folded = QChar::toCaseFolded(char32_t{unit});
            for (const auto& entry : tables.codes)
                if (caseSensitive ? entry.character == unit : entry.folded == folded) codes.push_back(entry.code);
        }
        if (codes.empty()) return std::nullopt;
        // The first code speaks for the rest, as the codes of one character share a length. A pair
        // is above 0xFF since its lead byte is at least 1.
        const std::size_t length = codes.front() > 0xFF ? 2 : 1;
        ByteSet lead;
        ByteSet trail;
        for (const std::uint16_t code : codes) {
            if (length == 2) {
                addTo(lead, static_cast<unsigned char>(code >> 8));
                addTo(trail, static_cast<unsigned char>(code & 0xFF));
            } else {
                addTo(lead, static_cast<unsigned char>(code));
            }
        }
        sets.push_back(lead);
        if (length == 2) sets.push_back(trail);
    }
    pattern.length_ = sets.size();
    if (sets.empty()) return std::nullopt;

    // The pair of places whose bytes are rarest together, the first and last among equals.
    const auto cost = [](const ByteSet& set) {
        unsigned sum = 0;
        for (std::size_t k = 0; k < set.count; ++k) sum += Commonness(set.bytes[k]);
        // Large enough to lose to any place with a full set, yet 32 times it still fits in 32
        // bits.
        return set.any ? ~0u >> 8 : sum;
    };
    // For a long text only the first 64 and the last 64 places are tried, which bounds the work at
    // 64 * 64 pairs.
    const std::size_t considered = std::min<std::size_t>(sets.size(), 64);
    unsigned best = ~0u;
    for (std::size_t p = 0; p < considered; ++p) {
        for (std::size_t q = sets.size() - 1; q + 1 > p && sets.size() - q <= considered; --q) {
            // One place used twice filters no better than once, so it is charged as if its partner
            // cost 32. With costs 1 and 16, the pair costs 16 and beats the first place alone at
            // 32.
            const unsigned pairCost = p == q ? cost(sets[p]) * 32 : cost(sets[p]) * cost(sets[q]);
            if (pairCost < best) {
                best = pairCost;
                pattern.first_ = p;
                pattern.second_ = q;
            }
            if (q == 0) break;
        }
    }
    pattern.firstSet_ = sets[pattern.first_];
    pattern.secondSet_ = sets[pattern.second_];
    // A place that could hold too many bytes is left to the other.
    if (pattern.firstSet_.any) {
        pattern.first_ = pattern.second_;
        pattern.firstSet_ = pattern.secondSet_;
    } else if (pattern.secondSet_.any) {
        // After this either both sets are `any` or neither is, which is why FindIn() asks only the
        // first.
        pattern.second_ = pattern.first_;
        pattern.secondSet_ = pattern.firstSet_;
    }
    return pattern;
}

bool BytePattern::InSets(const unsigned char* at) const
{
    const auto in = [](const ByteSet& set, unsigned char byte) {
        return set.any
            || std::find(set.bytes.begin(), set.bytes.begin() + static_cast<std::ptrdiff_t>(set.count), byte)
            != set.bytes.begin() + static_cast<std::ptrdiff_t>(set.count);
    };
    return in(firstSet_, at[first_]) && in(secondSet_, at[second_]);
}

bool BytePattern::FindIn(
    std::string_view bytes, const std::function<bool(std::size_t)>& found, const std::function<bool(std::size_t searched)>& keepGoing) const
{
    // Also keeps the subtraction below from wrapping. With 10 bytes and a length of 4 there are 7
    // starts, 0 to 6.
    if (bytes.size() < length_) return true;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t starts = bytes.size() - length_ + 1;
    constexpr std::size_t Stretch = std::size_t{4} << 20;

    // Both sets padded to one size by repeating their first byte.
    const std::size_t setSize = std::max(firstSet_.count, secondSet_.count);
    // Rounded up to a size the scans are instantiated for: three bytes use width 4, and the
    // repeated first byte in the fourth slot admits nothing new.
    const int width = setSize <= 1 ? 1 : setSize <= 2 ? 2 : setSize <= 4 ? 4 : 8;
    std::array<unsigned char, MaxSetBytes> a{};
    std::array<unsigned char, MaxSetBytes> b{};
    for (std::size_t k = 0; k < MaxSetBytes; ++k) {
        a[k] = firstSet_.bytes[k < firstSet_.count ? k : 0];
        b[k] = secondSet_.bytes[k < secondSet_.count ? k : 0];
    }
    const bool filtered = !firstSet_.any;
#ifdef __x86_64__
    static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    std::size_t candidates[CandidateRoom];
    // `bytes` begins a character, so 0 is a known start; MatchesAt() moves it forward as
    // candidates rise.
    std::size_t known = 0;
    for (std::size_t i = 0; i < starts;) {
        const std::size_t to = std::min(starts, i + Stretch);
        while (i < to) {
            // Where no vector scan runs, `next` stays at `i` and the bytewise loop does the whole
            // step.
            ScanStep step{i, 0};
            if (filtered) {
#ifdef __x86_64__
                const auto scan = [&](auto sse2, auto avx) {
                    return avx2 ? avx(data, i, to, first_, second_, a.data(), b.data(), candidates)
                                : sse2(data, i, to, first_, second_, a.data(), b.data(), candidates);
                };
                switch (width) {
                case 1:
                    step = scan(ScanSse2<1>, ScanAvx2<1>);
                    break;
                case 2:
                    step = scan(ScanSse2<2>, ScanAvx2<2>);
                    break;
                case 4:
                    step = scan(ScanSse2<4>, ScanAvx2<4>);
                    break;
                default:
                    step = scan(ScanSse2<8>, ScanAvx2<8>);
                    break;
                }
#endif
                // The last bytes of a stretch, where a whole step no longer fits, one at a time.
                if (step.next == i)
                    for (; step.next < to && step.count < CandidateRoom; ++step.next)
                        if (InSets(data + step.next)) candidates[step.count++] = step.next;
            } else {
                for (; step.next < to && step.count < CandidateRoom; ++step.next) candidates[step.count++] = step.next;
            }
            for (std::size_t k = 0; k < step.count; ++k) {
                const std::size_t at = candidates[k];
                if (!MatchesAt(bytes, known, at)) continue;
                // `found` ending the search still counts as a finished one; only keepGoing() makes
                // the result false. Overlapping matches are both reported: "aa" in "aaa" gives 0
                // and 1.
                if (!found(at)) return true;
            }
            i = step.next;
        }
        if (i < starts && !keepGoing(i)) return false;
    }
    return true;
}

bool BytePattern::MatchesAt(std::string_view bytes, std::size_t& knownStart, std::size_t at) const
{
    const CodeTables& tables = Tables();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    const std::size_t end = at + length_;
    if (end > size) return false;
    const auto charStart = [&](std::size_t i) {
        // Walks back over the lead bytes just before `i`. What precedes the run is no lead byte,
        // so a character begins at the run's start and its bytes pair off from there. An odd
        // distance means `i` is the second byte of a pair, an even one that it begins a character.
        // The walk goes no further back than `knownStart`.
        std::size_t run = i;
        while (run > knownStart && IsLead(data[run - 1])) --run;
        return run;
    };
    // The LF of a line break is no place to start.
    if (data[at] == '\n' && at > knownStart && data[at - 1] == '\r' && (at - 1 - charStart(at - 1)) % 2 == 0) return false;

    // From a character start before `at`, character by character: a pair that makes no
    // character shows as two marks, so its second byte starts one too.
    std::size_t i = at;
    if ((at - charStart(at)) % 2 == 1) i = at - 1;
    knownStart = i;
    // `at` is the second byte of a real character, so a match here would split it.
    if (i < at && tables.pairs[std::size_t{data[i]} << 8 | data[at]] != 0) return false;
    std::u16string units;
    units.reserve(text_.size());
    while (i < end) {
        const unsigned char byte = data[i];
        // Bounded by `size`, not `end`, so that a pair reaching past the match is still seen as a
        // pair and refused below.
        if (IsLead(byte) && i + 1 < size) {
            const char16_t character = tables.pairs[std::size_t{byte} << 8 | data[i + 1]];
            if (character != 0) {
                if (i + 2 > end) return false;
                units += character;
            } else {
                // Of a pair that shows as two marks, only those whose byte lies within the match
                // count: the first may come before `at`, the second may be at `end`.
                if (i >= at) units += static_cast<char16_t>(FirstByteMark + byte);
                if (i + 1 < end) units += static_cast<char16_t>(FirstByteMark + data[i + 1]);
            }
            i += 2;
        } else if (byte == '\r' && i + 1 < size && data[i + 1] == '\n') {
            return false;  // a line break
        } else {
            // A lead byte that is the very last of `bytes` also comes here, and reads as the codec
            // reads it alone.
            units += tables.singles[byte];
            ++i;
        }
    }
    // The filter checked two places at most, so the whole text is compared here.
    if (units.size() != text_.size()) return false;
    if (caseSensitive_) return units == text_;
    return QStringView(units).compare(QStringView(text_), Qt::CaseInsensitive) == 0;
}
