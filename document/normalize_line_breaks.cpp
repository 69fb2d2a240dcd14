#include "normalize_line_breaks.h"

#include "platform/byte_blocks.h"
#include "platform/huge_pages.h"

#include <algorithm>

namespace {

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

std::string BuildNormalized(std::string_view bytes, std::size_t length, const LeadByteSet& leadBytes)
{
    std::string normalized = StringWithRoom(length);
    normalized.resize(length);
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

std::size_t NormalizedLength(std::string_view bytes, const LeadByteSet& leadBytes)
{
    std::size_t length = bytes.size();
    ForEachLoneLineEnd(bytes, leadBytes, [&](const char*) { ++length; });
    return length;
}

// Every change adds a byte, so a text whose length stays needs no change at all.
std::string NormalizeLineBreaks(std::string_view bytes, const LeadByteSet& leadBytes)
{
    const std::size_t length = NormalizedLength(bytes, leadBytes);
    if (length != bytes.size()) return BuildNormalized(bytes, length, leadBytes);
    std::string copy = StringWithRoom(length);
    copy.append(bytes);
    return copy;
}

std::string TakeNormalized(std::string&& bytes, const LeadByteSet& leadBytes)
{
    const std::size_t length = NormalizedLength(bytes, leadBytes);
    return length == bytes.size() ? std::move(bytes) : BuildNormalized(bytes, length, leadBytes);
}
