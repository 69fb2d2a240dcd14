/*
 * Steps through the store's pieces by block and index, keeping the piece's number in the whole
 * text alongside. The store must outlive the cursor and stay unchanged while it walks.
 */
#pragma once

#include "text_store.h"

// Walks the store's pieces in order a block at a time, so a long walk looks no piece up.
struct PieceCursor {
    const TextStore* store;
    std::size_t block = 0;
    std::size_t index = 0;
    std::size_t piece = 0;

    PieceCursor(const TextStore& text, std::size_t at) : store(&text), index(at), piece(at)
    {
        while (block + 1 < store->BlockCount() && index >= store->PiecesOfBlock(block).size())
            index -= store->PiecesOfBlock(block++).size();
    }
    const TextPiece& Get() const { return store->PiecesOfBlock(block)[index]; }
    bool AtBlockStart() const { return index == 0; }
    void Next()
    {
        ++piece;
        if (++index == store->PiecesOfBlock(block).size() && block + 1 < store->BlockCount()) {
            ++block;
            index = 0;
        }
    }
    void NextBlock()
    {
        piece += store->PiecesOfBlock(block).size() - index;
        // In the last block the block stays and the index restarts, so only `piece`, now the count
        // of pieces, shows the end.
        if (block + 1 < store->BlockCount()) ++block;
        index = 0;
    }
    std::u16string Units() const { return store->UnitsOf(Get()); }
};
