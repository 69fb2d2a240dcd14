#include "fresh_room.h"

#include <sys/mman.h>

#include <cstdint>
#include <system_error>

namespace {

constexpr std::uintptr_t HugePageSize = std::uintptr_t{2} << 20;

// Smaller buffers are backed faster than a thread starts.
constexpr std::size_t BackgroundSize = std::size_t{8} << 20;

// The whole huge pages within a buffer, as addresses.
struct HugePages {
    std::uintptr_t start;
    std::uintptr_t end;
};

HugePages HugePagesWithin(void* buffer, std::size_t size)
{
    const auto first = reinterpret_cast<std::uintptr_t>(buffer);
    return {(first + HugePageSize - 1) & ~(HugePageSize - 1), (first + size) & ~(HugePageSize - 1)};
}

}  // namespace

void PreferHugePages(void* buffer, std::size_t size)
{
    const auto [start, end] = HugePagesWithin(buffer, size);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

std::string StringWithRoom(std::size_t size)
{
    std::string text;
    text.reserve(size);
    PreferHugePages(text.data(), size);
    return text;
}

PrefaultInBackground::PrefaultInBackground(void* buffer, std::size_t size)
{
    if (size < BackgroundSize) return;
    // A huge page at a time, from the start, so that the writer, which starts there too, soon
    // finds its room backed; it faults the unaligned start itself.
    const HugePages pages = HugePagesWithin(buffer, size);
    try {
        helper_ = std::jthread([pages] {
            for (auto page = pages.start; page < pages.end; page += HugePageSize)
                if (madvise(reinterpret_cast<void*>(page), HugePageSize, MADV_POPULATE_WRITE) != 0) return;
        });
    } catch (const std::system_error&) {
        // No thread to spare: the writer takes its page faults itself.
    }
}
