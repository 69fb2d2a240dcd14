#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Watches and bends the calls the program under test makes to fchown, fallocate, pread and pwrite, for
// as long as an object lives: this program's own definitions of those functions stand before the
// C library's and pass each call on to the system.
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

    int reads = 0;

    // While set, the files in this folder have `roomLeft` bytes of room in all, as on a full
    // disk: a pwrite to one writes what fits, then fails with ENOSPC. Changed only while
    // nothing writes there.
    std::string fullFolder;
    std::size_t roomLeft = 0;
};
