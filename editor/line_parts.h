#pragma once

#include "editor/store/text_store.h"

#include <cstddef>

// A line longer than this, in bytes as written, is laid out in parts, each starting a row, so
// that going anywhere in it lays out at most a part; shorter lines are laid out whole, however
// many pieces hold them (replacing text cuts pieces short).
inline constexpr std::size_t WholeLineSize = 64 * 1024;

// Whether the line that starts at `lineStart` is laid out in parts.
bool IsLaidOutInParts(const TextStore& store, std::size_t lineStart);
// The first piece of the part of its line that holds `piece`: the line's first piece where it is
// laid out whole.
std::size_t PartStart(const TextStore& store, std::size_t piece);
// The piece after the part that starts at `first`: the next part's first piece, or the piece
// after the line's end.
std::size_t PartEnd(const TextStore& store, std::size_t first);
