#pragma once

#include "block_sums.h"
#include "document/editor_text.h"
#include "cp932/cp932_codec.h"
#include "text_piece.h"
#include "text_stretch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A place in the text: a piece, and a count of UTF-16 units into its decoded text. A place at
// the end of a piece that does not end its line is the start of the next piece (Normalized).
struct TextPlace {
    std::size_t piece = 0;
    std::size_t unit = 0;
    friend auto operator<=>(const TextPlace&, const TextPlace&) = default;
};

// A place as a line and a count of UTF-16 units into it: the same whatever pieces a read or an
// edit cut the line into.
struct LinePlace {
    std::size_t line = 0;
    std::size_t unit = 0;
    friend auto operator<=>(const LinePlace&, const LinePlace&) = default;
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
    // Pieces in order, with what is counted of them; first, as HeldPieces keeps blocks too.
    struct Block {
        std::vector<TextPiece> pieces;
        std::size_t lineEnds = 0;
        std::size_t uneditedBytes = 0;  // line ends included
        std::size_t edited = 0;
        std::size_t editedBytesBound = 0;  // line ends included
        // Counted as the text is read; for a block edited since, worked out when first asked.
        mutable std::optional<std::size_t> shownUnits;
        mutable std::size_t estimatedRows = 0;
        mutable std::size_t estimatedFor = 0;  // the cells of a row it was worked out for; 0: none
    };

public:
    // Pieces out of the text, or to be put in, kept as blocks with their counts: a swap moves
    // whole blocks in and out, so replacing a huge text, and undoing that, costs its blocks,
    // not its pieces, and every count kept for a block comes back with it.
    class HeldPieces {
    public:
        HeldPieces() = default;
        // In blocks of their own, counted.
        explicit HeldPieces(std::vector<TextPiece> pieces);

        std::size_t Size() const { return size_; }
        // The pieces from `first`, copied.
        HeldPieces Copy(std::size_t first, std::size_t count) const;
        void Append(HeldPieces more);
        std::vector<TextPiece> Flattened() &&;

    private:
        friend class TextStore;
        void Take(Block& block, std::size_t from, std::size_t to);

        std::vector<Block> blocks_;  // none empty
        std::size_t size_ = 0;
    };
    // What an edit did, the pieces it removed held as blocks.
    struct HeldChange {
        std::size_t first = 0;
        HeldPieces removed;
        std::size_t inserted = 0;
    };

    TextStore();

    // Takes the text (up to its first NUL) without copying it.
    void Reset(EditorText&& text);

    std::size_t PieceCount() const { return pieceCount_; }
    std::size_t LineCount() const { return lineEnds_ + 1; }
    const TextPiece& Piece(std::size_t index) const;
    std::u16string Units(std::size_t piece) const;
    std::u16string UnitsOf(const TextPiece& piece) const;

    std::size_t LineOfPiece(std::size_t piece) const;
    std::size_t FirstPieceOfLine(std::size_t line) const;
    // The first piece of the line that `piece` is part of.
    std::size_t FirstPieceOfLineAt(std::size_t piece) const;
    // The first and the last piece of the line that `piece` is part of.
    std::pair<std::size_t, std::size_t> PiecesOfLine(std::size_t piece) const;
    // The units shown before `piece` in its line.
    std::size_t UnitsBeforeInLine(std::size_t piece) const;

    // A place past the text, or past its piece's line, is taken as the end of either.
    TextPlace Normalized(TextPlace place) const;

    // Cost the blocks that the place's line spans, not the text before it: the units before a
    // piece in its line are counted in its own block and the line's first, and taken from the
    // counts that the blocks between keep.
    LinePlace LinePlaceOf(TextPlace place) const;
    // Nullopt where the line is past the text's last, or the unit past the line's end or between
    // the halves of a surrogate pair.
    std::optional<TextPlace> TextPlaceOf(LinePlace place) const;

    // Offsets count the units of the text as shown, one for each line break. Each block keeps
    // its count, counted from its bytes as the text is read, so only blocks edited since are
    // counted again, when first asked.
    std::size_t OffsetOf(TextPlace place) const;
    // The units a piece takes in the text as shown, its line break included.
    std::size_t ShownLength(const TextPiece& piece) const { return UnitCount(piece) + piece.BreakUnits(); }
    // How many units a piece shows, without copying them.
    std::size_t UnitLength(std::size_t piece) const { return UnitCount(Piece(piece)); }
    // The place at an offset (at most the text's end), which may stand inside a surrogate pair.
    TextPlace PlaceOfOffset(std::size_t offset) const;

    // The units from `from` to `to`, held as they are now. Costs the blocks and the edited pieces
    // it spans, not its length, so even the whole of a huge text is taken at once.
    TextStretch StretchBetween(TextPlace from, TextPlace to) const;

    // Appends the text's bytes to `out`; stops at the first character that a DAT file cannot
    // hold and tells where it is (line and column from 1, in units).
    std::optional<Unencodable> AppendBytes(EditorText& out) const;
    // The same bytes as runs in order: stretches of the bytes the text was read with, and the
    // edited pieces encoded into `room`.
    std::optional<Unencodable> Runs(EditorText& room, std::vector<std::string_view>& runs) const;
    // The length of those bytes; nullopt where a character cannot be written.
    std::optional<std::size_t> ByteLength() const;
    // At least ByteLength(), found without encoding: an edited unit takes at most two bytes.
    std::size_t ByteLengthBound() const { return bytesBound_; }
    bool Holds(std::string_view bytes) const;

    // An estimate of the rows that the pieces before `piece` take where a row holds `cells`
    // half-width characters: a piece takes its length in cells (a piece not edited, its bytes)
    // over `cells`, and one more where it ends its line. Each block keeps its estimate until
    // it is edited or asked for another width.
    std::size_t EstimatedRowsBefore(std::size_t piece, std::size_t cells) const;
    // The piece within whose estimated rows `row` falls (the last if none), and the rows before it.
    std::pair<std::size_t, std::size_t> PieceOfEstimatedRow(std::size_t row, std::size_t cells) const;

    // Replaces the units from `from` to `to` with `units`, whose LF, CR LF, CR, U+2028 and
    // U+2029 are line breaks. Returns what changed; `end` is the place after the new units.
    PieceChange Replace(TextPlace from, TextPlace to, std::u16string_view units, TextPlace* end = nullptr);
    // The same, what it removed held as blocks.
    HeldChange ReplaceHeld(TextPlace from, TextPlace to, std::u16string_view units, TextPlace* end = nullptr);

    // Puts `pieces` in place of the `count` pieces at `first` and returns those: an edit is
    // undone by swapping back what it removed.
    std::vector<TextPiece> SwapPieces(std::size_t first, std::size_t count, std::vector<TextPiece> pieces);
    // The same with pieces held as blocks: whole blocks are moved, not their pieces, and only
    // the blocks at either end of the swap are cut.
    HeldPieces SwapHeld(std::size_t first, std::size_t count, HeldPieces pieces);
    // The units that held pieces take in the text as shown, line breaks included.
    std::size_t ShownLength(const HeldPieces& pieces) const;

    // Many swaps in one pass over the blocks: each puts its `inserted` pieces in place of the
    // `count` pieces at `first` (counted before any of them); they come in order and do not
    // overlap. Returns the swaps that undo them, in the same order. A replacement of every match
    // makes one swap per line that holds one, so a swap is a small span, its pieces in one list.
    struct PieceSwaps {
        struct Span {
            std::size_t first;
            std::uint32_t count;  // pieces of one line: 2^32 of them would take 32 GiB
            std::uint32_t inserted;
        };
        std::vector<Span> spans;
        std::vector<TextPiece> pieces;  // each span's inserted pieces in turn

        bool empty() const { return spans.empty(); }
    };
    PieceSwaps SwapPieceRuns(PieceSwaps swaps);

    // For scans over the whole text: the bytes it was read with and its pieces a block at a
    // time. A block as read holds only unedited pieces whose bytes follow one another.
    std::string_view BytesAsRead() const { return *bytes_; }
    // The same bytes, shared: they never change, so another thread may read them while they are held.
    std::shared_ptr<const EditorText> SharedBytesAsRead() const { return bytes_; }
    std::size_t BlockCount() const { return blocks_.size(); }
    const std::vector<TextPiece>& PiecesOfBlock(std::size_t block) const { return blocks_[block].pieces; }
    bool BlockIsAsRead(std::size_t block) const;

private:
    struct BlockPlace {
        std::size_t block;
        std::size_t index;
    };
    // The blocks' counts added up, so that an edit or a look-up costs O(log blocks), not a walk
    // over them; made anew from the blocks when they were split or dropped.
    struct Index {
        bool stale = true;
        BlockSums pieces;
        BlockSums lineEnds;
        LazyBlockSums shownUnits;
        LazyBlockSums estimatedRows;
        std::size_t estimatedCells = 0;  // the cells of a row that estimatedRows is for
    };

    BlockPlace Locate(std::size_t piece) const;
    static bool IsOneRun(const Block& block);
    std::size_t UnitCount(const TextPiece& piece) const;
    std::size_t ShownUnits(const Block& block) const;
    static std::size_t ShownUnitsAsRead(std::string_view bytes, const Block& block);
    std::size_t EstimatedRows(const Block& block, std::size_t cells) const;
    Index& Indexed() const;
    std::vector<std::optional<std::size_t>> KnownEstimates(std::size_t cells) const;
    LazyBlockSums& EstimatedRowsFor(std::size_t cells) const;
    // Appends a piece to the last of `blocks`, or to a new one where that is full.
    static void AddPiece(std::vector<Block>& blocks, std::size_t offset, std::size_t length, bool endsLine);
    // Cuts the text up to its first NUL into pieces as CutIntoPieces() does, into `blocks` of
    // BlockPieces (fewer where a stretch of a large text ends), each block's units counted, on
    // every core; returns the length cut.
    static std::size_t CutIntoBlocks(std::string_view text, std::vector<Block>& blocks);
    // The same for a text of `count` stretches, cut by this thread and `helpers` more; the units
    // of blocks that lines across stretches went into are left to count.
    static std::size_t CutInStretches(std::string_view text, std::size_t count, std::size_t helpers, std::vector<Block>& blocks);
    static void Count(Block& block);
    void Recount(std::size_t block);
    void Untotal(const Block& block);
    void Total(const Block& block);
    void Counted(std::size_t block);
    void TidyBlocks(std::size_t first, std::size_t last);
    // Calls `visit(run, asRead)` with the text's bytes run by run while it returns true;
    // `asRead` tells a stretch of the bytes the text was read with from an encoded piece.
    template<typename Visit> std::optional<Unencodable> VisitBytes(Visit&& visit) const;

    // Shared with the stretches taken, which keep it while a new text takes its place.
    std::shared_ptr<const EditorText> bytes_;
    std::vector<Block> blocks_;
    std::size_t pieceCount_ = 0;
    std::size_t lineEnds_ = 0;
    std::size_t bytesBound_ = 0;  // ByteLengthBound()
    mutable Index index_;
    mutable BlockPlace lastLocated_{};  // a block and the index of its first piece
};
