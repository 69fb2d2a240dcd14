#pragma once

#include <functional>

// Watches and bends the calls the program under test makes to fchown, fallocate and pread, for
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
};
