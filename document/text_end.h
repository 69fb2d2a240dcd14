#pragma once

#include <cstddef>
#include <string_view>

// Where a text ends as the editor shows it: its last line, counted from 1, and the column after
// its last unit, counted from 1 in UTF-16 units.
struct TextEnd {
    std::size_t line;
    std::size_t column;
};

// Of a text whose every line end is CR LF, as a read makes it.
TextEnd EndOfText(std::string_view normalized);
