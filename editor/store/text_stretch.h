#pragma once

#include "document/editor_text.h"
#include "text_piece.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A stretch of the editor's text as it stood when it was taken: later edits, and a new text in
// the store, leave it as it was. Between its first and last pieces, whose units it copies, it
// holds runs of the bytes the text was read with (sharing them) and shares the edited pieces, so
// taking even the whole of a huge text costs little; those are decoded only when visited.
class TextStretch {
public:
    TextStretch() = default;

    // At least as many units as the stretch holds.
    std::size_t MaxUnits() const;
    // Writes the stretch's units, each line break one u'\n', to `out`, which has room for
    // MaxUnits(), and returns how many it wrote.
    std::size_t WriteUnits(char16_t* out) const;
    // Calls `visit(units)` with the stretch's units in order, a piece or a run at a time.
    void Visit(const std::function<void(std::u16string_view)>& visit) const;

private:
    friend class TextStore;

    // Whole unedited pieces, next to each other in the bytes as read, line ends included.
    struct ByteRun {
        std::uint32_t offset;
        std::uint32_t length;
    };

    using Part = std::variant<ByteRun, TextPiece>;

    static std::size_t RoomFor(const Part& part);
    // Writes a part's units to `out`, which has room for RoomFor(part), and returns how many.
    std::size_t Write(const Part& part, char16_t* out) const;

    std::shared_ptr<const EditorText> bytes_;
    std::u16string head_;  // of the first piece, with its line break where the stretch goes on
    std::vector<Part> middle_;  // the whole pieces between, edited ones shared
    std::u16string tail_;  // of the last piece
};
