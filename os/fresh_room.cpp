/*
 * Advises huge pages for buffers about to be filled.
 */
#include "fresh_room.h"

#include <sys/mman.h>

#include <cstdint>

void PreferHugePages(void* buffer, std::size_t size)
{
    constexpr std::uintptr_t HugePageSize = std::uintptr_t{2} << 20;
    const auto first = reinterpret_cast<std::uintptr_t>(buffer);
    // Rounds inward to whole huge pages: 1 to 6 MiB becomes 2 to 6, while 1 to 3 MiB leaves
    // nothing and skips the call.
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
