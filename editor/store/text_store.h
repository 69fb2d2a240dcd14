#pragma once

#include "document/editor_text.h"
#include "cp932/cp932_codec.h"
#include "text_piece.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A place in the text: a piece, and a count of UTF-16 units into its decoded text. A place at
// the end of a piece that does not end its line is the start of the next piece (Normalized).
struct TextPlace {
    std::size_t piece = 0;
    std::size_t unit = 0;
    friend auto operator<=>(const TextPlace&, const TextPlace&) = default;
};

// What an edit did: `inserted` pieces now stand at `first` where `removed` stood before.
struct PieceChange {
    std::size_t first = 0;
    std::vector<TextPiece> removed;
    std::size_t inserted = 0;
};

// The editor's text as the DAT bytes it was read with, cut into pieces kept in blocks, so that
// a huge text is held at little more than its size, an edit touches one block, and every piece
// not edited is written back as the very bytes it was read with. Only pieces that are shown or
// edited are decoded.
class TextStore {
public:
    TextStore();

    // Takes the text (up to its first NUL) without copying it.
    void Reset(EditorText&& text);

    std::size_t PieceCount() const { return pieceCount_; }
    std::size_t LineCount() const { return lineEnds_ + 1; }
    const TextPiece& Piece(std::size_t index) const;
    std::u16string Units(std::size_t piece) const;

    std::size_t LineOfPiece(std::size_t piece) const;
    std::size_t FirstPieceOfLine(std::size_t line) const;

    TextPlace Normalized(TextPlace place) const;

    // Offsets count the units of the text as shown, one for each line break. Each block keeps
    // its count once it has been asked, so only blocks edited since are decoded again.
    std::size_t OffsetOf(TextPlace place) const;
    // The place at an offset (at most the text's end), which may stand inside a surrogate pair.
    TextPlace PlaceOfOffset(std::size_t offset) const;

    // Appends the text's bytes to `out`; stops at the first character that a DAT file cannot
    // hold and tells where it is (line and column from 1, in units).
    std::optional<Unencodable> AppendBytes(EditorText& out) const;
    // The same bytes as runs in order: stretches of the bytes the text was read with, and the
    // edited pieces encoded into `room`.
    std::optional<Unencodable> Runs(EditorText& room, std::vector<std::string_view>& runs) const;
    // The length of those bytes; nullopt where a character cannot be written.
    std::optional<std::size_t> ByteLength() const;
    bool Holds(std::string_view bytes) const;

    // Replaces the units from `from` to `to` with `units`, whose LF, CR LF, CR, U+2028 and
    // U+2029 are line breaks. Returns what changed; `end` is the place after the new units.
    PieceChange Replace(TextPlace from, TextPlace to, std::u16string_view units, TextPlace* end = nullptr);

    // Puts `pieces` in place of the `count` pieces at `first` and returns those: an edit is
    // undone by swapping back what it removed.
    std::vector<TextPiece> SwapPieces(std::size_t first, std::size_t count, std::vector<TextPiece> pieces);

private:
    struct Block {
        std::vector<TextPiece> pieces;
        std::size_t lineEnds = 0;
        std::size_t uneditedBytes = 0;  // line ends included
        std::size_t edited = 0;
        mutable std::optional<std::size_t> shownUnits;  // worked out when first asked
    };
    struct BlockPlace {
        std::size_t block;
        std::size_t index;
    };

    BlockPlace Locate(std::size_t piece) const;
    std::u16string UnitsOf(const TextPiece& piece) const;
    std::size_t ShownUnits(const Block& block) const;
    void Recount(Block& block);
    void RecountAll();
    void TidyBlocks(std::size_t first, std::size_t last);
    // Calls `visit(run, asRead)` with the text's bytes run by run while it returns true;
    // `asRead` tells a stretch of the bytes the text was read with from an encoded piece.
    template<typename Visit> std::optional<Unencodable> VisitBytes(Visit&& visit) const;
    std::size_t UnitsBeforeInLine(std::size_t piece) const;

    EditorText bytes_;
    std::vector<Block> blocks_;
    std::size_t pieceCount_ = 0;
    std::size_t lineEnds_ = 0;
    mutable BlockPlace lastLocated_{};  // a block and the index of its first piece
};
