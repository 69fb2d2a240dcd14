/*
 * Keeps a Fenwick tree over block counts, where each node holds the sum of a stretch of blocks, so
 * a change touches only the nodes that cover it. LazyBlockSums runs two such trees side by side:
 * the known counts, and a 1 for each block still to be worked out.
 */
#include "block_sums.h"

namespace {

// 12 is 1100 in binary, so the answer is 4.
std::size_t LowestBit(std::size_t i)
{
    return i & (~i + 1);
}

}  // namespace

void BlockSums::Assign(std::vector<std::size_t> counts)
{
    counts_ = std::move(counts);
    const std::size_t size = counts_.size();
    tree_.assign(size + 1, 0);
    for (std::size_t i = 1; i <= size; ++i) {
        tree_[i] += counts_[i - 1];
        // Node i is finished when reached, as the nodes that feed it have smaller indexes, so one
        // pass builds the tree.
        if (const std::size_t parent = i + LowestBit(i); parent <= size) tree_[parent] += tree_[i];
    }
    topStep_ = 1;
    while (topStep_ * 2 <= size) topStep_ *= 2;
}

void BlockSums::Set(std::size_t block, std::size_t count)
{
    // Unsigned sums wrap, so a count that shrinks is added as its difference all the same.
    const std::size_t difference = count - counts_[block];
    counts_[block] = count;
    for (std::size_t i = block + 1; i < tree_.size(); i += LowestBit(i)) tree_[i] += difference;
}

std::size_t BlockSums::Before(std::size_t block) const
{
    std::size_t sum = 0;
    for (std::size_t i = block; i > 0; i -= LowestBit(i)) sum += tree_[i];
    return sum;
}

std::pair<std::size_t, std::size_t> BlockSums::BlockPast(std::size_t sum) const
{
    std::size_t block = 0;
    std::size_t before = 0;
    for (std::size_t step = topStep_; step > 0; step /= 2) {
        // Equality steps on, so blocks that count 0 are passed: counts 3, 0, 4 and sum 3 give
        // block 2 with 3 before it.
        if (block + step < tree_.size() && before + tree_[block + step] <= sum) {
            block += step;
            before += tree_[block];
        }
    }
    return {block, before};
}

void LazyBlockSums::Assign(const std::vector<std::optional<std::size_t>>& counts)
{
    std::vector<std::size_t> known(counts.size());
    std::vector<std::size_t> unknown(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        known[i] = counts[i].value_or(0);
        unknown[i] = counts[i] ? 0 : 1;
    }
    known_.Assign(std::move(known));
    unknown_.Assign(std::move(unknown));
}

void LazyBlockSums::Forget(std::size_t block)
{
    known_.Set(block, 0);
    unknown_.Set(block, 1);
}
