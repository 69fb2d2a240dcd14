/*
 * Changes the tree only by cutting it with Split and joining the pieces with Merge. Both consume
 * the trees passed in and return new roots, so root_ stays empty until the result is stored back.
 * Each refreshes sums on the way out of its recursion, and Before depends on them.
 */
#include "row_corrections.h"

namespace {

// A node's priority is a hash of its piece, so the tree's shape is random however the pieces
// come, and the same for the same corrections.
std::uint64_t PriorityOf(std::size_t first)
{
    std::uint64_t bits = first + 0x9e3779b97f4a7c15u;  // splitmix64
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    return bits ^ (bits >> 31);
}

}  // namespace

void RowCorrections::Set(std::size_t first, std::ptrdiff_t rows)
{
    auto [before, rest] = Split(std::move(root_), first);
    // Cutting again at first + 1 isolates the old node for this piece, which is destroyed here, so
    // keys stay unique: with keys 3, 5, 8 and first 5, only 3 and 8 remain.
    Tree after = Split(std::move(rest), first + 1).second;
    if (rows != 0) before = Merge(std::move(before), std::make_unique<Node>(Node{first, rows, rows, PriorityOf(first), nullptr, nullptr}));
    root_ = Merge(std::move(before), std::move(after));
}

void RowCorrections::ForgetFrom(std::size_t first)
{
    root_ = Split(std::move(root_), first).first;
}

std::ptrdiff_t RowCorrections::Before(std::size_t first) const
{
    std::ptrdiff_t sum = 0;
    for (const Node* node = root_.get(); node;) {
        if (node->first < first) {
            // Everything left of this node is also before `first`, so its stored sum is added
            // without a descent.
            sum += node->rows + (node->left ? node->left->sum : 0);
            node = node->right.get();
        } else {
            node = node->left.get();
        }
    }
    return sum;
}

void RowCorrections::Update(Node& node)
{
    node.sum = node.rows + (node.left ? node.left->sum : 0) + (node.right ? node.right->sum : 0);
}

std::pair<RowCorrections::Tree, RowCorrections::Tree> RowCorrections::Split(Tree tree, std::size_t first)
{
    if (!tree) return {};
    if (tree->first < first) {
        auto [before, after] = Split(std::move(tree->right), first);
        tree->right = std::move(before);
        // Only after relinking, since Update reads the children's sums.
        Update(*tree);
        return {std::move(tree), std::move(after)};
    }
    auto [before, after] = Split(std::move(tree->left), first);
    tree->left = std::move(after);
    Update(*tree);
    return {std::move(before), std::move(tree)};
}

RowCorrections::Tree RowCorrections::Merge(Tree before, Tree after)
{
    if (!before) return after;
    if (!after) return before;
    // The higher priority stays on top, which keeps the expected depth logarithmic.
    if (before->priority > after->priority) {
        before->right = Merge(std::move(before->right), std::move(after));
        Update(*before);
        return before;
    }
    after->left = Merge(std::move(before), std::move(after->left));
    Update(*after);
    return after;
}
