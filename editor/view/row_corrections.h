#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

// The rows that lines and parts laid out take beyond their estimates, by first piece, with the
// sum of those before a piece found in O(log corrections): a treap whose nodes add up their
// subtrees, so a scroll value costs the same however many lines were corrected going up.
class RowCorrections {
public:
    // The correction of the paragraph at `first`; none where it is 0.
    void Set(std::size_t first, std::ptrdiff_t rows);
    // The corrections of the paragraphs at and after `first` are forgotten: an edit renumbers
    // the pieces after it.
    void ForgetFrom(std::size_t first);
    void Clear() { root_.reset(); }
    // The corrections of the paragraphs before `first`, added up.
    std::ptrdiff_t Before(std::size_t first) const;

private:
    struct Node {
        std::size_t first;
        std::ptrdiff_t rows;
        std::ptrdiff_t sum;  // of this node and its subtrees
        std::uint64_t priority;
        std::unique_ptr<Node> left;
        std::unique_ptr<Node> right;
    };
    using Tree = std::unique_ptr<Node>;

    static void Update(Node& node);
    // The nodes before `first`, and the others.
    static std::pair<Tree, Tree> Split(Tree tree, std::size_t first);
    // Every node of `before` comes before every node of `after`.
    static Tree Merge(Tree before, Tree after);

    Tree root_;
};
