#pragma once

#include <cstddef>
#include <string>
#include <thread>

// Asks the kernel to back a large buffer that is not yet touched with huge pages, so that
// filling it takes a page fault for every 2 MiB rather than for every 4 KiB: with texts of
// many megabytes, those faults cost more than the work itself. Only advice; small buffers
// are left alone.
void PreferHugePages(void* buffer, std::size_t size);

// An empty string with room for `size` bytes, backed so.
std::string StringWithRoom(std::size_t size);

// Has another thread back the first `size` bytes of a large fresh buffer with memory, from its
// start on, while this thread fills it: the kernel clears every fresh page first, which costs
// about as much as filling it, and a second core can do that meanwhile. What the buffer holds
// is never changed. Waits for that thread when it ends. Only an aid: small buffers are left
// alone, and where no thread can be started, the filling thread takes its page faults itself.
class PrefaultInBackground {
public:
    PrefaultInBackground(void* buffer, std::size_t size);

private:
    std::jthread helper_;
};
