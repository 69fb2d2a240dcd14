#pragma once

#include "document/editor_text.h"
#include "text_piece.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

// A stretch of the editor's text as it stood when it was taken: later edits, and a new text in
// the store, leave it as it was. It holds runs of the bytes the text was read with (sharing them)
// and shares the edited pieces, so taking even the whole of a huge text costs little; its units
// are decoded only when visited.
class TextStretch {
public:
    TextStretch() = default;

    // Calls `visit(units)` with the stretch's units in order, each line break one u'\n'.
    void Visit(const std::function<void(std::u16string_view)>& visit) const;

private:
    friend class TextStore;

    // Whole unedited pieces, next to each other in the bytes as read, line ends included.
    struct ByteRun {
        std::size_t offset;
        std::size_t length;
    };
    // The units from `from` to `to` (at most the piece's end) of one piece, then a line break or not.
    struct PieceUnits {
        TextPiece piece;
        std::size_t from;
        std::size_t to;
        bool lineBreak;
    };

    std::shared_ptr<const EditorText> bytes_;
    std::vector<std::variant<ByteRun, PieceUnits>> parts_;
};
