#pragma once

#include "os/work_progress.h"

#include <functional>

// Where a long read or write runs: the window runs it on a thread of its own and goes on
// painting meanwhile, tests and benchmarks run it on theirs.
class BackgroundWork {
public:
    virtual ~BackgroundWork() = default;

    // Runs `work`, which touches no widget, and returns once it has ended, raising what it
    // raised; it tells `progress` how far it has come and stops where that asks it to.
    virtual void Run(const std::function<void(WorkProgress& progress)>& work) = 0;
};

// Runs the work on the calling thread; nobody asks it to stop.
class WorkOnThisThread final : public BackgroundWork {
public:
    void Run(const std::function<void(WorkProgress& progress)>& work) override
    {
        WorkProgress progress;
        work(progress);
    }
};
