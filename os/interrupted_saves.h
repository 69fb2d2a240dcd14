#pragma once

#include <sys/stat.h>

#include <string>

// Puts right the files whose saves in place were killed half-way: each backup left in the state
// folder `folder` that no running save holds, whose file is still the same file (its full path,
// device and inode) and holds what the killed save can have left, is written back into it,
// flushed, and removed. A backup whose file is gone, is another file now, holds the new content
// whole, or was written by another program since (one line on the standard error) is removed;
// one that cannot be read or written back now stays for the next start. Called at the start of the program, before anything reads a file; fails silently.
void RepairInterruptedSaves(const std::string& folder) noexcept;

// Before a save of the file open as `file` (found at `fullPath`, with `status`): an interrupted
// save of the same file is put right through `file` first (as above), and a backup of a former file of that
// path is dropped, so that no backup outlives a newer save. False with errno where a backup could
// not be written back; it then stays.
bool RepairInterruptedSavesOf(const std::string& folder, int file, const struct stat& status, const std::string& fullPath);
