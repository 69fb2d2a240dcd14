/*
 * Checks the row sums of RowCorrections against a plain std::map that is summed entry by entry.
 * Each step goes through Apply, which makes the same change to both, so the two can be compared
 * after it. One test plays short named sequences and compares every sum after each step; the other
 * plays thousands of random steps, comparing one sum a round and all of them at the end.
 */
#include "editor/view/row_corrections.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// What the corrections must add up to: every correction before a piece, one by one.
std::ptrdiff_t ReferenceBefore(const std::map<std::size_t, std::ptrdiff_t>& corrections, std::size_t first)
{
    std::ptrdiff_t sum = 0;
    // The bound is strict: with corrections 2 at piece 3 and 1 at piece 5, the sum before 5 is 2
    // and before 6 is 3.
    for (const auto& [at, rows] : corrections)
        if (at < first) sum += rows;
    return sum;
}

struct Step {
    enum Kind { Set, ForgetFrom, Clear } kind;
    std::size_t first = 0;
    std::ptrdiff_t rows = 0;
};

void Apply(const Step& step, RowCorrections& corrections, std::map<std::size_t, std::ptrdiff_t>& reference)
{
    switch (step.kind) {
    case Step::Set:
        corrections.Set(step.first, step.rows);
        if (step.rows == 0)
            reference.erase(step.first);
        else
            reference[step.first] = step.rows;
        break;
    case Step::ForgetFrom:
        corrections.ForgetFrom(step.first);
        // lower_bound takes the entry at step.first too: with corrections at 2, 6 and 8,
        // forgetting from 6 leaves only that at 2.
        reference.erase(reference.lower_bound(step.first), reference.end());
        break;
    case Step::Clear:
        corrections.Clear();
        reference.clear();
        break;
    }
}

// A failed ASSERT_EQ leaves only this helper, so the caller goes on with its next step.
void ExpectSumsAsReference(const RowCorrections& corrections, const std::map<std::size_t, std::ptrdiff_t>& reference, std::size_t upTo)
{
    for (std::size_t first = 0; first <= upTo; ++first)
        ASSERT_EQ(corrections.Before(first), ReferenceBefore(reference, first)) << "before piece " << first;
}

struct Case {
    std::string name;
    std::vector<Step> steps;
};

TEST(RowCorrectionsTest, SumsBeforeAPieceAreThoseOfEveryCorrectionBeforeIt)
{
    const std::vector<Case> cases = {
        {"corrections made going up, each before the last", {{Step::Set, 9, 2}, {Step::Set, 7, -1}, {Step::Set, 4, 3}, {Step::Set, 0, 1}}},
        {"a line laid out again replaces its correction", {{Step::Set, 3, 2}, {Step::Set, 5, 1}, {Step::Set, 3, -4}}},
        {"a correction that comes to nothing is none", {{Step::Set, 3, 2}, {Step::Set, 5, 1}, {Step::Set, 3, 0}}},
        {"an edit forgets the corrections at and after its paragraph",
            {{Step::Set, 2, 1}, {Step::Set, 6, 2}, {Step::Set, 8, 3}, {Step::ForgetFrom, 6}}},
        {"an edit before every correction forgets them all", {{Step::Set, 2, 1}, {Step::Set, 6, 2}, {Step::ForgetFrom, 0}}},
        {"an edit after every correction keeps them", {{Step::Set, 2, 1}, {Step::Set, 6, 2}, {Step::ForgetFrom, 12}}},
        {"corrections found again after an edit",
            {{Step::Set, 2, 1}, {Step::Set, 6, 2}, {Step::ForgetFrom, 4}, {Step::Set, 5, -2}, {Step::Set, 9, 4}}},
        {"a new text forgets everything", {{Step::Set, 2, 1}, {Step::Clear}, {Step::Set, 3, 5}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RowCorrections corrections;
        std::map<std::size_t, std::ptrdiff_t> reference;
        for (const Step& step : test.steps) {
            Apply(step, corrections, reference);
            // 14 lies past every piece the cases name, so the sum of all corrections is compared
            // too.
            ExpectSumsAsReference(corrections, reference, 14);
        }
    }
}

// Many corrections, edits forgetting those after them among them, in random order with a fixed
// seed: the sums stay those of the corrections one by one.
TEST(RowCorrectionsTest, SumsHoldThroughManyCorrectionsAndEdits)
{
    std::mt19937 random(932);
    RowCorrections corrections;
    std::map<std::size_t, std::ptrdiff_t> reference;
    constexpr std::size_t Pieces = 2000;
    for (int round = 0; round < 4000; ++round) {
        const unsigned kind = random() % 100;
        const std::size_t first = random() % Pieces;
        // Nine rounds in ten set a value from -4 to 4, where 0 takes a correction away; the cast
        // comes first so that the subtraction is signed. The others forget from 1000 to 2999:
        // corrections below 1000 stay, and a start of 2000 or more forgets nothing.
        if (kind < 90)
            Apply({Step::Set, first, static_cast<std::ptrdiff_t>(random() % 9) - 4}, corrections, reference);
        else
            Apply({Step::ForgetFrom, first + Pieces / 2}, corrections, reference);
        // The extra one lets the place reach 2000, past the last piece that can hold a correction.
        const std::size_t at = random() % (Pieces + 1);
        ASSERT_EQ(corrections.Before(at), ReferenceBefore(reference, at)) << "round " << round << ", before piece " << at;
    }
    ExpectSumsAsReference(corrections, reference, Pieces);
}

}  // namespace
