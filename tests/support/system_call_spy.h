#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Watches and bends the calls the program under test makes to fchown, fallocate, pread and the
// calls that change a file or its name (pwrite, ftruncate, fsync, fdatasync, renameat, unlinkat,
// unlink),
// for as long as an object lives: this program's own definitions of those functions stand before
// the C library's and pass each call on to the system.
class SystemCallSpy {
public:
    SystemCallSpy();
    ~SystemCallSpy();
    SystemCallSpy(const SystemCallSpy&) = delete;
    SystemCallSpy& operator=(const SystemCallSpy&) = delete;

    // Called with the file's descriptor before fchown gives it an owner.
    std::function<void(int descriptor)> beforeOwnerChange;
    // When not 0, fallocate fails with this error number instead of reserving.
    int reservationFailure = 0;
    // Called after each pread, with the number of preads so far.
    std::function<void(int reads)> afterRead;
    // Called before each call that changes a file or a name (fallocate among them), with the
    // call's name and the number of such calls so far, this one included.
    std::function<void(const char* call, int changes)> beforeChange;
    // When not 0, pwrite writes at most this many bytes a call, as a write interrupted may.
    std::size_t largestWrite = 0;
    // Once pwrite has written this many bytes, its next `fullDiskWrites` calls fail as on a full disk.
    std::size_t bytesBeforeFullDisk = static_cast<std::size_t>(-1);
    int fullDiskWrites = 0;

    int reads = 0;
    int changes = 0;
    std::size_t bytesWritten = 0;

    // While set, the files in this folder have `roomLeft` bytes of room in all, as on a full
    // disk: a pwrite to one writes what fits, then fails with ENOSPC, and unlink gives a file's
    // room back. Changed only while nothing writes there.
    std::string fullFolder;
    std::size_t roomLeft = 0;
};
