/*
 * Rounds a buffer inward to whole 2 MiB pages and advises the kernel on that range alone, so
 * memory sharing a page with the buffer's edges is left out. A zeroed string gets its room first,
 * then the advice, then the parallel faulting, and only then its bytes.
 */
#include "fresh_room.h"

#include <sys/mman.h>

#include "spread_work.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace {

constexpr std::uintptr_t HugePageSize = std::uintptr_t{2} << 20;
// Faulted in a share of this many bytes at a time by each core.
constexpr std::uintptr_t FaultedShare = std::uintptr_t{16} << 20;

}  // namespace

void PreferHugePages(void* buffer, std::size_t size)
{
    const auto first = reinterpret_cast<std::uintptr_t>(buffer);
    // A 4 MiB buffer at address 1 MiB gives start 2 MiB and end 4 MiB, one huge page; a buffer
    // that holds no whole page gives end <= start.
    const std::uintptr_t start = (first + HugePageSize - 1) & ~(HugePageSize - 1);
    const std::uintptr_t end = (first + size) & ~(HugePageSize - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

std::string StringWithRoom(std::size_t size)
{
    std::string text;
    text.reserve(size);
    PreferHugePages(text.data(), size);
    return text;
}

void FaultInOnEveryCore(void* buffer, std::size_t size)
{
    const auto first = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t start = (first + HugePageSize - 1) & ~(HugePageSize - 1);
    const std::uintptr_t end = (first + size) & ~(HugePageSize - 1);
    if (end <= start) return;
    const std::size_t shares = (end - start + FaultedShare - 1) / FaultedShare;
    // hardware_concurrency() may return 0; the max keeps the subtraction from wrapping.
    SpreadWork(shares, 1, std::max(1u, std::thread::hardware_concurrency()) - 1, [&](std::size_t share) {
        const std::uintptr_t from = start + share * FaultedShare;
        madvise(reinterpret_cast<void*>(from), std::min(end - from, FaultedShare), MADV_POPULATE_WRITE);
    });
}

std::string ZeroedString(std::size_t size)
{
    std::string text = StringWithRoom(size);
    FaultInOnEveryCore(text.data(), size);
    // The room is reserved already, so this writes the NULs without moving the buffer.
    text.resize(size);
    return text;
}
