#pragma once

#include <cstddef>
#include <string>

// Asks the kernel to back a large buffer that is not yet touched with huge pages, so that
// filling it takes a page fault for every 2 MiB rather than for every 4 KiB: with texts of
// many megabytes, those faults cost more than the work itself. Only advice; small buffers
// are left alone.
void PreferHugePages(void* buffer, std::size_t size);

// An empty string with room for `size` bytes, backed so.
std::string StringWithRoom(std::size_t size);

// Asks the kernel to fault in the huge pages within the first `size` bytes of such a buffer on
// every core at once, which costs a fraction of faulting them in one by one as they are written
// (on a virtual machine most of all, whose host backs each page anew). Only advice.
void FaultInOnEveryCore(void* buffer, std::size_t size);

// A string of `size` NUL bytes, to be written over, backed so and faulted in so.
std::string ZeroedString(std::size_t size);
