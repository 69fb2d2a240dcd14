#pragma once

#include <sys/types.h>

#include <string_view>

// Writing a file's bytes where they belong. Each is false on a failure, errno saying why.

// Room on disk for `length` bytes from the start, the file's size kept, so that a full disk
// fails before the content changes. Where the file system cannot reserve, the writing finds out.
bool ReserveRoom(int descriptor, off_t length);

bool WriteAllAt(int descriptor, std::string_view bytes, off_t offset);

// Copies `length` bytes from `from` at `fromOffset` to `to` at `toOffset`; a source that turns
// out shorter fails with EBUSY, as it changed meanwhile.
bool CopyBytes(int from, off_t fromOffset, int to, off_t toOffset, off_t length);

// Makes the folder's names durable: a file made or renamed in it survives a power cut.
void FlushFolder(int folder);
