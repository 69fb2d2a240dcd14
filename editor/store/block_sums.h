#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// A count for each block with the running sums of the counts (a Fenwick tree): the sum before a
// block and the block in which a sum falls are found, and a count changed, in O(log blocks).
class BlockSums {
public:
    void Assign(std::vector<std::size_t> counts);
    std::size_t Size() const { return counts_.size(); }
    void Set(std::size_t block, std::size_t count);
    // The counts of the blocks before `block` (at most Size()), added up.
    std::size_t Before(std::size_t block) const;
    // The first block whose count, with those before it, adds up to more than `sum` (Size()
    // where none does), and the counts before it.
    std::pair<std::size_t, std::size_t> BlockPast(std::size_t sum) const;

private:
    std::vector<std::size_t> counts_;
    // tree_[i] adds up the counts of the (i & -i) blocks before block i, from 1; tree_[0] is unused.
    std::vector<std::size_t> tree_;
    std::size_t topStep_ = 0;  // the largest power of two at most Size()
};

// Block sums of counts worked out only when first needed, as decoding a block costs: a count
// not known is worked out by `know(block)` once a sum reaches past it.
class LazyBlockSums {
public:
    void Assign(const std::vector<std::optional<std::size_t>>& counts);
    // The block's count changed: it is worked out again when next needed.
    void Forget(std::size_t block);

    template<typename Know> std::size_t Before(std::size_t block, Know&& know)
    {
        while (unknown_.Before(block) > 0) Learn(unknown_.BlockPast(0).first, know);
        return known_.Before(block);
    }
    template<typename Know> std::pair<std::size_t, std::size_t> BlockPast(std::size_t sum, Know&& know)
    {
        while (true) {
            const auto past = known_.BlockPast(sum);
            // With every count up to that block known, the blocks after it cannot move it.
            const std::size_t through = std::min(past.first + 1, known_.Size());
            if (unknown_.Before(through) == 0) return past;
            Learn(unknown_.BlockPast(0).first, know);
        }
    }

private:
    template<typename Know> void Learn(std::size_t block, Know& know)
    {
        known_.Set(block, know(block));
        unknown_.Set(block, 0);
    }

    BlockSums known_;  // a count not known counts 0
    BlockSums unknown_;  // 1 for each block whose count is not known
};
