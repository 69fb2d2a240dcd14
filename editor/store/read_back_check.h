#pragma once

#include "text_store.h"

#include <cstddef>
#include <optional>

// A byte mark whose byte would not read back as that mark: line and column from 1, in units.
struct MisreadByteMark {
    std::size_t line;
    std::size_t column;
    unsigned char byte;
};

// The first byte mark in the text whose byte, as the store writes it, would read back as
// something else: joined with the bytes after it into another character, or a character or a
// line break of its own. Only edited pieces are looked at, each with its neighbours, since a
// piece not edited reads back as it was read and pieces never part a character. A text with a
// character that cannot be written at all is not looked at (Runs tells where that is).
std::optional<MisreadByteMark> FindMisreadByteMark(const TextStore& store);
