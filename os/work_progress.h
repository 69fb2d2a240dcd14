#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

// How far a long read or write has come, told by the thread that does it to the one that shows
// it, and whether the user has asked it to stop.
class WorkProgress {
public:
    // The work is `total` bytes from now on, none of them done.
    void Start(std::uint64_t total)
    {
        done_ = 0;
        total_ = total;
    }
    // `bytes` more are done. False once the user has asked to stop, errno then ECANCELED.
    bool Advance(std::uint64_t bytes);
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    std::uint64_t Done() const { return done_; }
    std::uint64_t Total() const { return total_; }

private:
    std::atomic<std::uint64_t> done_ = 0;
    std::atomic<std::uint64_t> total_ = 0;
    std::atomic<bool> cancelled_ = false;
};

// Raised where a work stopped, as the user asked, with nothing it was to change changed.
class WorkCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};
