#include "normalize_line_breaks.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const char* FindCrOrLf(const char* from, const char* end)
{
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - from >= 16; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (found != 0) return from + __builtin_ctz(static_cast<unsigned>(found));
    }
#endif
    while (from < end && *from != '\r' && *from != '\n') ++from;
    return from;
}

// Whether the byte at `at` is the second byte of a two-byte character, given that a character
// starts at `boundary`. A byte that is no lead byte always ends a character, so only the run of
// lead bytes just before `at` matters: an odd run leaves a lead byte waiting for `at`.
bool IsSecondByte(const char* boundary, const char* at, const LeadByteSet& leadBytes)
{
    const char* runStart = at;
    while (runStart > boundary && leadBytes.Contains(static_cast<unsigned char>(runStart[-1]))) --runStart;
    return ((at - runStart) & 1) != 0;
}

// Calls `visit` with each CR or LF that is a line end of its own, not yet a CR LF pair.
template <typename Visit>
void ForEachLoneLineEnd(std::string_view bytes, const LeadByteSet& leadBytes, Visit&& visit)
{
    const char* const end = bytes.data() + bytes.size();
    const char* boundary = bytes.data();
    for (const char* at = FindCrOrLf(boundary, end); at != end; at = FindCrOrLf(boundary, end)) {
        if (IsSecondByte(boundary, at, leadBytes)) {
            boundary = at + 1;
        } else if (*at == '\r' && at + 1 != end && at[1] == '\n') {
            boundary = at + 2;
        } else {
            visit(at);
            boundary = at + 1;
        }
    }
}

}  // namespace

std::size_t NormalizedLength(std::string_view bytes, const LeadByteSet& leadBytes)
{
    std::size_t length = bytes.size();
    ForEachLoneLineEnd(bytes, leadBytes, [&](const char*) { ++length; });
    return length;
}

std::string NormalizeLineBreaks(std::string_view bytes, const LeadByteSet& leadBytes)
{
    const std::size_t length = NormalizedLength(bytes, leadBytes);
    if (length == bytes.size()) return std::string(bytes);  // every change adds a byte

    std::string normalized;
    normalized.reserve(length);
    const char* copied = bytes.data();
    ForEachLoneLineEnd(bytes, leadBytes, [&](const char* at) {
        normalized.append(copied, at);
        normalized.append("\r\n", 2);
        copied = at + 1;
    });
    normalized.append(copied, bytes.data() + bytes.size());
    return normalized;
}
