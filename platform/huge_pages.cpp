/*
 * Rounds a buffer inward to the whole 2 MiB pages it holds and advises the kernel to back those
 * with huge pages; a string gets the advice between reserving and first use.
 */
#include "huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr std::uintptr_t HugePageSize = std::uintptr_t{2} << 20;

}  // namespace

void PreferHugePages(void* buffer, std::size_t size)
{
    const auto start = (reinterpret_cast<std::uintptr_t>(buffer) + HugePageSize - 1) & ~(HugePageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + size) & ~(HugePageSize - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

std::string StringWithRoom(std::size_t size)
{
    std::string text;
    text.reserve(size);
    PreferHugePages(text.data(), size);
    return text;
}
