#pragma once

#include "editor/store/text_store.h"

#include <string>

// The whole text as the store shows it, with LF between lines.
inline std::u16string ShownText(const TextStore& store)
{
    std::u16string text;
    for (std::size_t i = 0; i < store.PieceCount(); ++i) {
        text += store.Units(i);
        if (store.Piece(i).EndsLine()) text += u'\n';
    }
    return text;
}
