#pragma once

#include <sys/types.h>

#include <string_view>

class WorkProgress;

// Writing a file's bytes where they belong. Each is false on a failure, errno saying why.

// Room on disk for `length` bytes from the start, the file's size kept, so that a full disk
// fails before the content changes. Where the file system cannot reserve, the writing finds out.
bool ReserveRoom(int descriptor, off_t length);

// With `progress`, written a step at a time, each step told to it: a stop it asks for fails the
// write with ECANCELED between two steps.
bool WriteAllAt(int descriptor, std::string_view bytes, off_t offset, WorkProgress* progress = nullptr);

// Copies `length` bytes from `from` at `fromOffset` to `to` at `toOffset`; a source that turns
// out shorter fails with EBUSY, as it changed meanwhile. Told to `progress` as WriteAllAt does.
bool CopyBytes(int from, off_t fromOffset, int to, off_t toOffset, off_t length, WorkProgress* progress = nullptr);

// Makes the folder's names durable: a file made or renamed in it survives a power cut.
void FlushFolder(int folder);
