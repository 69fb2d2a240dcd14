#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Calls `work(i)` for each i below `count` on this thread and on up to `helpers` more, which
// take turns of `turn` items each as they finish; it returns once every call has. The calls
// must touch nothing another call touches. Where a thread cannot be started, the others do its share.
template<typename Work> void SpreadWork(std::size_t count, std::size_t turn, std::size_t helpers, const Work& work)
{
    std::atomic<std::size_t> next{0};
    const auto takeTurns = [&] {
        for (std::size_t first = next.fetch_add(turn); first < count; first = next.fetch_add(turn))
            for (std::size_t i = first; i < std::min(count, first + turn); ++i) work(i);
    };
    std::vector<std::jthread> threads;
    helpers = std::min(helpers, count / turn);
    for (std::size_t i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(takeTurns);
        } catch (const std::system_error&) {
            break;
        }
    }
    takeTurns();
}
