/*
 * Keeps the text as blocks of pieces, where a piece is either a stretch of the bytes read or the
 * units of an edit, and turns an edit into a swap of whole pieces. Reset cuts the bytes into
 * blocks, in parallel when there is more than one stretch; ReplaceHeld builds the new pieces and
 * SwapHeld puts them in and hands back the old ones for undo. Questions about lines, offsets and
 * rows find their block through the index, then walk the pieces inside it. The figures a block
 * keeps, the totals and the index have to agree: a block's old figures come off the totals before
 * it is counted again, and an edit that adds or drops blocks marks the index stale. Several const
 * methods fill caches as they go, in the blocks, the index and the place found last.
 */
#include "text_store.h"

#include "cp932/surrogates.h"
#include "piece_cutter.h"
#include "os/spread_work.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <thread>

namespace {

// Blocks are split when they grow past twice this, so an edit moves a few thousand pieces at most.
constexpr std::size_t BlockPieces = 1024;
// The longest edited piece CutUnits makes. It bounds what one later edit inside the piece has to
// copy and cut again.
constexpr std::size_t MaxPieceUnits = 1024;
// A stretch's runs of bytes are decoded one at a time: small enough to need little room, large
// enough to cost nothing.
constexpr std::size_t StretchRunBytes = std::size_t{1} << 20;
// Blocks counted in one turn of a thread: a few hundred kilobytes of text or more.
constexpr std::size_t UnitCountTurn = 8;
// A text is cut into pieces a stretch of this many bytes at a time on each core: a stretch
// stays in the cache from its scan to the count of its units, and a thousand of them share a
// gibibyte out evenly.
constexpr std::size_t CutStretchBytes = std::size_t{1} << 20;

// The units that end a line in text put in from outside. Pieces must hold none of them, as a
// line's end is a flag on its piece.
bool IsLineBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == u'\u2028' || unit == u'\u2029';
}

// Appends `units` with each of their line breaks made one LF.
void AppendWithLineFeeds(std::u16string& out, std::u16string_view units)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (!IsLineBreak(units[i])) {
            out += units[i];
            continue;
        }
        // CR LF is one break, so the CR steps on to its LF: "a\r\nb" gives "a\nb", while "a\n\rb"
        // gives two line feeds. A CR that is the last unit stands as a break of its own.
        if (units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') ++i;
        out += u'\n';
    }
}

// Edited pieces of at most MaxPieceUnits units, never parting a surrogate pair. The last line's
// piece is kept when empty only where it holds the line on its own.
std::vector<TextPiece> CutUnits(std::u16string_view units, bool lastEndsLine, bool keepEmptyLast)
{
    // Expects LF as the sole line break, as AppendWithLineFeeds leaves it. "ab\ncd" gives "ab",
    // which ends its line, and "cd", which does so if `lastEndsLine` says it.
    std::vector<TextPiece> pieces;
    std::size_t lineStart = 0;
    while (true) {
        const std::size_t lf = units.find(u'\n', lineStart);
        const bool last = lf == std::u16string_view::npos;
        const std::u16string_view line = units.substr(lineStart, last ? std::u16string_view::npos : lf - lineStart);
        const bool endsLine = last ? lastEndsLine : true;
        std::size_t start = 0;
        while (line.size() - start > MaxPieceUnits) {
            std::size_t cut = start + MaxPieceUnits;
            // A line of 2500 units becomes pieces of 1024, 1024 and 452. Where the 1024th unit is
            // the first half of a surrogate pair the cut falls one earlier, at 1023, and the pair
            // goes whole to the next piece.
            if (IsHighSurrogate(line[cut - 1])) --cut;
            pieces.push_back(TextPiece::OfUnits(line.substr(start, cut - start), false));
            start = cut;
        }
        // "ab\n" put in before a piece that stays leaves nothing after its LF: that next piece
        // already starts the new line, so an empty one is left out. The result can be no piece at
        // all, when an edit removes whole pieces inside a line.
        if (!line.empty() || !last || endsLine || keepEmptyLast) pieces.push_back(TextPiece::OfUnits(line.substr(start), endsLine));
        if (last) return pieces;
        lineStart = lf + 1;
    }
}

// 200 bytes that end their line make 200 / 80 + 1 = 3 rows at 80 cells; 50 bytes that do not end
// it make 0. `cells` must not be zero.
std::size_t EstimatedRowsOf(const TextPiece& piece, std::size_t cells)
{
    return piece.WrittenLength() / cells + piece.BreakUnits();
}

}  // namespace

// An empty store is cut like a read one, so `bytes_` points to a text from the start and the
// methods that decode from it need not check.
TextStore::TextStore()
{
    Reset({});
}

// The pieces hold offsets, not pointers, so the text can be cut first, shortened to the length the
// cutting gives back, and then moved into its shared place. That place is shared so that a
// TextStretch can go on reading the old bytes after another Reset.
void TextStore::Reset(EditorText&& text)
{
    lastLocated_ = {};
    index_.stale = true;
    text.resize(CutIntoBlocks(text, blocks_));
    // Freshly cut blocks hold no edited piece, so their unedited bytes alone make up the bound
    // that Total() otherwise adds from two figures.
    pieceCount_ = lineEnds_ = bytesBound_ = 0;
    for (const Block& block : blocks_) {
        pieceCount_ += block.pieces.size();
        lineEnds_ += block.lineEnds;
        bytesBound_ += block.uneditedBytes;
    }
    bytes_ = std::make_shared<const EditorText>(std::move(text));
}

// Adds a piece after the last one, opening a new block when the last holds 1024. `length` leaves
// out the line break, whose two bytes are added to the block's count. Offset and length have to
// fit the packed fields of a TextPiece.
void TextStore::AddPiece(std::vector<Block>& blocks, std::size_t offset, std::size_t length, bool endsLine)
{
    if (blocks.empty() || blocks.back().pieces.size() == BlockPieces) {
        blocks.emplace_back();
        blocks.back().pieces.reserve(BlockPieces);
    }
    Block& block = blocks.back();
    const TextPiece& piece
        = block.pieces.emplace_back(TextPiece::OfBytes(static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length), endsLine));
    block.lineEnds += piece.BreakUnits();
    block.uneditedBytes += length + piece.BreakBytes();
    // A block counted with its stretch may still take pieces of the line that crosses into the
    // next one. Forgetting its count here is what makes CutIntoBlocks count it again.
    block.shownUnits.reset();
}

// Fills `blocks` and returns how much of the text belongs to them, which may be less than its
// size. The number of stretches is rounded up, so 2.5 MiB make three; a text that fits in one is
// cut on this thread. Where the number of cores is unknown it is given as 0, which leaves no
// helpers.
std::size_t TextStore::CutIntoBlocks(std::string_view text, std::vector<Block>& blocks)
{
    blocks.clear();
    const auto add = [&](std::size_t offset, std::size_t length, bool endsLine) { AddPiece(blocks, offset, length, endsLine); };
    const std::size_t stretches = (text.size() + CutStretchBytes - 1) / CutStretchBytes;
    const std::size_t helpers = std::max(1u, std::thread::hardware_concurrency()) - 1;
    const std::size_t length = stretches > 1 ? CutInStretches(text, stretches, helpers, blocks) : CutIntoPieces(text, add);
    // The units each block shows, counted from its bytes: a first find, Ctrl+End or select all
    // then costs the blocks they show, not a count over the whole text. Those that the stretches
    // did not count are counted here, on every core.
    std::vector<std::size_t> uncounted;
    for (std::size_t b = 0; b < blocks.size(); ++b)
        if (!blocks[b].shownUnits) uncounted.push_back(b);
    // Each turn writes to blocks of its own, as `uncounted` names a block once, so the threads
    // need no lock.
    SpreadWork(uncounted.size(), UnitCountTurn, helpers,
        [&](std::size_t i) { blocks[uncounted[i]].shownUnits = ShownUnitsAsRead(text, blocks[uncounted[i]]); });
    return length;
}

// Works in three steps: find what is carried over each stretch's start, cut the whole lines inside
// each stretch on several threads, then join the stretches in order and cut the lines that cross
// between them. Returns the length up to the first NUL found, or the whole size.
std::size_t TextStore::CutInStretches(std::string_view text, std::size_t count, std::size_t helpers, std::vector<Block>& blocks)
{
    using piece_cutter_detail::ForEachLineBreakIn;
    constexpr std::size_t npos = std::string_view::npos;
    const LeadByteSet& leads = DatLeadBytes();
    // Each stretch holds the lines that start after its first line break and end in it, cut
    // and counted while its bytes are in the cache; the lines across stretches are cut after.
    struct Stretch {
        std::vector<Block> blocks;
        std::size_t firstLf = npos;
        std::size_t lastLf = npos;
        std::size_t nul = npos;
    };
    std::vector<ScanCarry> carries(count);
    // Whether a stretch begins on the second byte of a character depends on the bytes before it,
    // so this runs in order before the threads start. Each boundary, moved past such a second
    // byte, is a known start for the next one.
    for (std::size_t s = 1, knownStart = 0; s < count; ++s) {
        carries[s] = ScanCarryAt(text, knownStart, s * CutStretchBytes, leads);
        knownStart = s * CutStretchBytes + carries[s].secondByte;
    }
    std::vector<Stretch> stretches(count);
    SpreadWork(count, 1, helpers, [&](std::size_t s) {
        Stretch& stretch = stretches[s];
        const std::size_t from = s * CutStretchBytes;
        // Until the stretch's first line break is met the start of the line is unknown, as it may
        // lie in an earlier stretch. That line is left for the joining below.
        std::size_t lineStart = npos;
        // A line ends at `lf - 1` because its break is CR LF: in "ab\r\ncd" the LF is at 3, the
        // line runs from 0 to 2 and the next starts at 4. The LF may open a stretch while its CR
        // closes the one before, which does no harm as the line is cut from the whole text.
        stretch.nul = ForEachLineBreakIn(text, from, std::min(text.size(), from + CutStretchBytes), carries[s], leads, [&](std::size_t lf) {
            if (lineStart == npos)
                stretch.firstLf = lf;
            else
                CutLine(text, lineStart, lf - 1, true, leads,
                    [&](std::size_t offset, std::size_t length, bool endsLine) { AddPiece(stretch.blocks, offset, length, endsLine); });
            lineStart = lf + 1;
            stretch.lastLf = lf;
        });
        for (Block& block : stretch.blocks) block.shownUnits = ShownUnitsAsRead(text, block);
    });
    // The line that crosses into a stretch goes on in the last block before it.
    const auto add = [&](std::size_t offset, std::size_t length, bool endsLine) { AddPiece(blocks, offset, length, endsLine); };
    // Start of the line not yet cut. If the last LF of stretch 0 is at 1,000,000 and stretch 1 has
    // none, it stays 1,000,001 until stretch 2 brings its first LF, and the long line is then cut
    // in one go.
    std::size_t lineStart = 0;
    std::size_t length = text.size();
    for (Stretch& stretch : stretches) {
        if (stretch.firstLf != npos) {
            CutLine(text, lineStart, stretch.firstLf - 1, true, leads, add);
            std::move(stretch.blocks.begin(), stretch.blocks.end(), std::back_inserter(blocks));
            lineStart = stretch.lastLf + 1;
        }
        // A NUL ends the text. The stretch's lines before it were taken just above; later
        // stretches, though already cut, are dropped.
        if (stretch.nul != npos) {
            length = stretch.nul;
            break;
        }
    }
    CutLine(text, lineStart, length, false, leads, add);
    return length;
}

// An index past the end gives the last piece. The reference holds until the next change to the
// blocks, so copy the piece if it must outlive an edit.
const TextPiece& TextStore::Piece(std::size_t index) const
{
    const BlockPlace place = Locate(std::min(index, pieceCount_ - 1));
    return blocks_[place.block].pieces[place.index];
}

std::u16string TextStore::Units(std::size_t index) const
{
    return UnitsOf(Piece(index));
}

std::u16string TextStore::UnitsOf(const TextPiece& piece) const
{
    if (piece.IsEdited()) return std::u16string(piece.Units());
    return DecodeCp932(std::string_view(*bytes_).substr(piece.Offset(), piece.ByteLength()));
}

// The length of what UnitsOf() gives, counted without building the string. The line break is not
// in it; ShownLength() is the figure to use where breaks count.
std::size_t TextStore::UnitCount(const TextPiece& piece) const
{
    if (piece.IsEdited()) return piece.Units().size();
    return DecodedLength(std::string_view(*bytes_).substr(piece.Offset(), piece.ByteLength()));
}

// Line ends in the blocks before, plus those before the piece in its own block. The piece after
// the last is allowed: Locate then points behind the last block's pieces, so all line ends are
// counted.
std::size_t TextStore::LineOfPiece(std::size_t piece) const
{
    const BlockPlace place = Locate(std::min(piece, pieceCount_));
    const std::size_t line = Indexed().lineEnds.Before(place.block);
    const auto& pieces = blocks_[place.block].pieces;
    return line
        + static_cast<std::size_t>(std::count_if(
            pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(place.index), [](const TextPiece& p) { return p.EndsLine(); }));
}

std::size_t TextStore::FirstPieceOfLine(std::size_t line) const
{
    if (line == 0) return 0;
    const Index& index = Indexed();
    // The line starts in the first block whose line ends reach the one before it.
    const auto [block, lineEndsBefore] = index.lineEnds.BlockPast(line - 1);
    if (block == blocks_.size()) return pieceCount_;
    line -= lineEndsBefore;
    std::size_t piece = index.pieces.Before(block);
    for (const TextPiece& p : blocks_[block].pieces) {
        if (line == 0) return piece;
        ++piece;
        if (p.EndsLine()) --line;
    }
    return piece;  // after the block's last line end: the next block's first piece
}

// The check of the piece before saves the index lookups in the common case of a line held by one
// piece.
std::size_t TextStore::FirstPieceOfLineAt(std::size_t piece) const
{
    if (piece == 0 || Piece(piece - 1).EndsLine()) return piece;
    return FirstPieceOfLine(LineOfPiece(piece));
}

// Gives the first and the last piece, both part of the line. The text's last line has no piece
// that ends it, so the walk also stops at the last piece.
std::pair<std::size_t, std::size_t> TextStore::PiecesOfLine(std::size_t piece) const
{
    std::size_t last = piece;
    while (!Piece(last).EndsLine() && last + 1 < pieceCount_) ++last;
    return {FirstPieceOfLineAt(piece), last};
}

// Gives one form to places that mean the same, so that they can be compared. With "abc" not ending
// its line and "de" ending it, {0, 3} becomes {1, 0}, and so does {0, 7}, as units past a piece's
// end are dropped, not carried on. {1, 9} becomes {1, 2}: the end of a line stays in its piece.
// Empty pieces inside a line are stepped over too.
TextPlace TextStore::Normalized(TextPlace place) const
{
    if (place.piece >= pieceCount_) place = {pieceCount_ - 1, std::numeric_limits<std::size_t>::max()};
    while (place.piece + 1 < pieceCount_ && !Piece(place.piece).EndsLine() && place.unit >= UnitLength(place.piece))
        place = {place.piece + 1, 0};
    if (place.unit > 0) place.unit = std::min(place.unit, UnitLength(place.piece));
    return place;
}

LinePlace TextStore::LinePlaceOf(TextPlace place) const
{
    place = Normalized(place);
    return {LineOfPiece(place.piece), UnitsBeforeInLine(place.piece) + place.unit};
}

// Gives nothing for a line the text does not have, a unit past the line's end, or one between the
// halves of a surrogate pair in an edited piece.
std::optional<TextPlace> TextStore::TextPlaceOf(LinePlace place) const
{
    if (place.line >= LineCount()) return std::nullopt;
    std::size_t piece = FirstPieceOfLine(place.line);
    std::size_t left = place.unit;
    for (BlockPlace at = Locate(piece); at.block < blocks_.size(); at = {at.block + 1, 0}) {
        // With 2500 units to go and blocks of 1000 inside one long line, two blocks are passed by
        // their counts and 500 units are looked for in the third. The last block is not skipped,
        // so a place at the text's very end is still found in a piece.
        const Block& block = blocks_[at.block];
        // A block the line only passes through is skipped by the count it keeps.
        if (at.index == 0 && block.lineEnds == 0 && at.block + 1 < blocks_.size() && left >= ShownUnits(block)) {
            left -= ShownUnits(block);
            piece += block.pieces.size();
            continue;
        }
        for (std::size_t i = at.index; i < block.pieces.size(); ++i, ++piece) {
            const TextPiece& p = block.pieces[i];
            const std::size_t length = UnitCount(p);
            if (left <= length) {
                if (p.IsEdited() && SplitsSurrogatePair(p.Units(), left)) return std::nullopt;
                return Normalized({piece, left});
            }
            // The line ended with units still to go, so the place lies beyond it.
            if (p.EndsLine()) return std::nullopt;
            left -= length;
        }
    }
    return std::nullopt;
}

// Counted when first asked for and kept until Count() forgets it. The figure lies in the block
// itself, so it goes along when a block is taken out for undo and is there again when the block
// comes back.
std::size_t TextStore::ShownUnits(const Block& block) const
{
    if (!block.shownUnits) {
        if (IsOneRun(block)) {  // as read again, by undoing every edit in it
            block.shownUnits = ShownUnitsAsRead(*bytes_, block);
        } else {
            std::size_t units = 0;
            for (const TextPiece& piece : block.pieces) units += ShownLength(piece);
            block.shownUnits = units;
        }
    }
    return *block.shownUnits;
}

// A block as read is one run of bytes, its line breaks among them as CR LF, which decodes to
// the units shown.
std::size_t TextStore::ShownUnitsAsRead(std::string_view bytes, const Block& block)
{
    // Holds just for a block that is not empty, has no edited piece and leaves no gap: one
    // decoding covers all its bytes. IsOneRun() tells this of any block; newly cut blocks are so
    // by the way they are built.
    return DecodedLength(bytes.substr(block.pieces.front().Offset(), block.uneditedBytes));
}

// A block keeps its estimate for one width at a time; asking for another counts its pieces anew. A
// width of 0 stands for no estimate.
std::size_t TextStore::EstimatedRows(const Block& block, std::size_t cells) const
{
    if (block.estimatedFor != cells) {
        block.estimatedRows = 0;
        for (const TextPiece& piece : block.pieces) block.estimatedRows += EstimatedRowsOf(piece, cells);
        block.estimatedFor = cells;
    }
    return block.estimatedRows;
}

std::size_t TextStore::EstimatedRowsBefore(std::size_t piece, std::size_t cells) const
{
    LazyBlockSums& estimates = EstimatedRowsFor(cells);
    const BlockPlace at = Locate(std::min(piece, pieceCount_));
    std::size_t rows = estimates.Before(at.block, [this, cells](std::size_t b) { return EstimatedRows(blocks_[b], cells); });
    const auto& pieces = blocks_[at.block].pieces;
    for (std::size_t i = 0; i < std::min(at.index, pieces.size()); ++i) rows += EstimatedRowsOf(pieces[i], cells);
    return rows;
}

// Gives the piece that covers the row and the rows before that piece. Pieces of 3, 0 and 2 rows
// give {2, 3} for row 3: the second piece takes up no row, so it is passed. A row past the end
// gives the last piece.
std::pair<std::size_t, std::size_t> TextStore::PieceOfEstimatedRow(std::size_t row, std::size_t cells) const
{
    auto [block, before]
        = EstimatedRowsFor(cells).BlockPast(row, [this, cells](std::size_t b) { return EstimatedRows(blocks_[b], cells); });
    if (block < blocks_.size()) {
        std::size_t piece = Indexed().pieces.Before(block);
        for (const TextPiece& p : blocks_[block].pieces) {
            const std::size_t rows = EstimatedRowsOf(p, cells);
            if (row < before + rows) return {piece, before};
            before += rows;
            ++piece;
        }
    }
    if (pieceCount_ == 0) return {0, 0};
    return {pieceCount_ - 1, before - EstimatedRowsOf(Piece(pieceCount_ - 1), cells)};
}

std::size_t TextStore::OffsetOf(TextPlace place) const
{
    const BlockPlace at = Locate(std::min(place.piece, pieceCount_));
    std::size_t offset = place.unit + Indexed().shownUnits.Before(at.block, [this](std::size_t b) { return ShownUnits(blocks_[b]); });
    for (std::size_t i = 0; i < at.index; ++i) offset += ShownLength(blocks_[at.block].pieces[i]);
    return offset;
}

// The reverse of OffsetOf(). With "ab" ending its line and "cd" after it, offset 2 is the place
// before the break, {0, 2}, and offset 3 is {1, 0}. An offset past the end is held to the end of
// the last piece.
TextPlace TextStore::PlaceOfOffset(std::size_t offset) const
{
    Index& index = Indexed();
    const auto shown = [this](std::size_t b) { return ShownUnits(blocks_[b]); };
    auto [b, before] = index.shownUnits.BlockPast(offset, shown);
    // No block reaches past an offset equal to the whole length, so the last block is taken and
    // the units before it are asked for again.
    if (b == blocks_.size()) {  // at the text's end
        b = blocks_.size() - 1;
        before = index.shownUnits.Before(b, shown);
    }
    offset -= before;
    std::size_t piece = index.pieces.Before(b);
    const auto& pieces = blocks_[b].pieces;
    for (std::size_t i = 0;; ++i, ++piece) {
        const std::size_t length = UnitCount(pieces[i]);
        if (offset <= length || i + 1 == pieces.size()) return {piece, std::min(offset, length)};
        offset -= length + pieces[i].BreakUnits();
    }
}

// Decodes just the two end pieces; what lies between is kept as byte runs and shared edited
// pieces, so a large selection costs little until it is read. Holding `bytes_` keeps the runs
// readable after the store changes. Where `from` does not lie before `to` the stretch is empty.
TextStretch TextStore::StretchBetween(TextPlace from, TextPlace to) const
{
    TextStretch stretch;
    stretch.bytes_ = bytes_;
    const std::u16string first = Units(from.piece);
    const std::size_t start = std::min(from.unit, first.size());
    if (from.piece >= to.piece) {
        if (from.piece == to.piece && to.unit > start) stretch.head_ = first.substr(start, to.unit - start);
        return stretch;
    }
    stretch.head_ = first.substr(start);
    if (Piece(from.piece).EndsLine()) stretch.head_ += u'\n';

    auto& middle = stretch.middle_;
    // Bytes that follow on lengthen the last run until it has reached StretchRunBytes. The length
    // is checked before adding, so a run may end up longer by what was added last.
    const auto addBytes = [&middle](std::size_t offset, std::size_t length) {
        auto* run = middle.empty() ? nullptr : std::get_if<TextStretch::ByteRun>(&middle.back());
        if (run && std::size_t{run->offset} + run->length == offset && run->length < StretchRunBytes)
            run->length += static_cast<std::uint32_t>(length);
        else
            middle.emplace_back(TextStretch::ByteRun{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
    };
    BlockPlace at = Locate(from.piece + 1);
    for (std::size_t piece = from.piece + 1; piece < to.piece && at.block < blocks_.size();) {
        const Block& block = blocks_[at.block];
        if (at.index == block.pieces.size()) {
            at = {at.block + 1, 0};
            continue;
        }
        // A whole block goes in as one run if it ends before the piece of `to`, which is handled
        // as the tail.
        if (at.index == 0 && piece + block.pieces.size() <= to.piece && IsOneRun(block)) {
            addBytes(block.pieces.front().Offset(), block.uneditedBytes);
            piece += block.pieces.size();
            at = {at.block + 1, 0};
            continue;
        }
        const TextPiece& p = block.pieces[at.index];
        if (p.IsEdited())
            middle.emplace_back(p);
        else
            addBytes(p.Offset(), p.ByteLength() + p.BreakBytes());
        ++piece;
        ++at.index;
    }

    const std::u16string last = Units(to.piece);
    stretch.tail_ = last.substr(0, std::min(to.unit, last.size()));
    return stretch;
}

// Pieces never edited keep the order of the bytes they were read from (an edit only takes them
// out, and its undo puts them back where they were), so a block of them is one run of those bytes
// where they leave no gap.
bool TextStore::IsOneRun(const Block& block)
{
    if (block.edited != 0 || block.pieces.empty()) return false;
    // Pieces at bytes 0 to 10 and 20 to 30 span 30 bytes but hold 20, so there is a gap and the
    // block is not one run. The test relies on the pieces being in the order they were read.
    return block.pieces.back().EndOffset() - block.pieces.front().Offset() == block.uneditedBytes;
}

// Hands the text as written to `visit(run, asRead)` in order, joining unedited bytes that follow
// one another, even across blocks. An edited run lies in a buffer used again for the next, so it
// must be copied during the call. An empty result means that the end was reached or that `visit`
// returned false; a visitor that stops has to remember it.
template<typename Visit> std::optional<Unencodable> TextStore::VisitBytes(Visit&& visit) const
{
    std::string encoded;
    std::size_t runStart = 0;
    std::size_t runEnd = 0;
    bool goOn = true;
    const auto flush = [&] {
        if (runEnd > runStart && goOn) goOn = visit(std::string_view(*bytes_).substr(runStart, runEnd - runStart), true);
        runStart = runEnd = 0;
    };
    const auto asRead = [&](std::size_t start, std::size_t end) {
        if (start != runEnd) {
            flush();
            runStart = start;
        }
        runEnd = end;
    };
    std::size_t index = 0;
    for (const Block& block : blocks_) {
        if (IsOneRun(block)) {  // most blocks of a large text: no piece to look at
            if (!goOn) return std::nullopt;
            asRead(block.pieces.front().Offset(), block.pieces.front().Offset() + block.uneditedBytes);
            index += block.pieces.size();
            continue;
        }
        for (const TextPiece& piece : block.pieces) {
            if (!goOn) return std::nullopt;
            if (!piece.IsEdited()) {
                asRead(piece.Offset(), piece.EndOffset());
            } else {
                // The bytes gathered so far come before this piece, so they go out first. This
                // also means that a visitor has already seen everything before a character that
                // cannot be encoded.
                flush();
                encoded.clear();
                if (const auto unencodable = EncodeCp932(piece.Units(), encoded))
                    return Unencodable{LineOfPiece(index) + 1, UnitsBeforeInLine(index) + unencodable->column, unencodable->character};
                if (piece.EndsLine()) encoded += "\r\n";
                if (goOn) goOn = visit(std::string_view(encoded), false);
            }
            ++index;
        }
    }
    flush();
    return std::nullopt;
}

std::optional<Unencodable> TextStore::AppendBytes(EditorText& out) const
{
    // Encodes the edited pieces once just for their length, so that a large text is not moved
    // while `out` grows. Where that fails, the visit below meets the same character and reports
    // it, with `out` holding what came before.
    if (const std::optional<std::size_t> length = ByteLength()) out.reserve(out.size() + *length);
    return VisitBytes([&out](std::string_view run, bool) {
        out += run;
        return true;
    });
}

// Like AppendBytes(), but unedited bytes are not copied: the views point into the store's bytes or
// into `room`, so both must stay as they are while the views are used. If a character cannot be
// encoded, `runs` is left alone though `room` may have grown.
std::optional<Unencodable> TextStore::Runs(EditorText& room, std::vector<std::string_view>& runs) const
{
    // Places first, views after: the room may move while it grows.
    struct Run {
        bool inRoom;
        std::size_t offset;
        std::size_t length;
    };
    std::vector<Run> found;
    const auto stop = VisitBytes([&](std::string_view run, bool asRead) {
        if (asRead) {
            found.push_back({false, static_cast<std::size_t>(run.data() - bytes_->data()), run.size()});
        } else if (!found.empty() && found.back().inRoom) {
            found.back().length += run.size();  // edited pieces in a row are one run of the room
            room += run;
        } else {
            found.push_back({true, room.size(), run.size()});
            room += run;
        }
        return true;
    });
    if (stop) return stop;
    for (const Run& run : found) runs.push_back(std::string_view(run.inRoom ? room : *bytes_).substr(run.offset, run.length));
    return std::nullopt;
}

std::optional<std::size_t> TextStore::ByteLength() const
{
    std::size_t length = 0;
    bool edited = false;
    for (const Block& block : blocks_) {
        length += block.uneditedBytes;
        edited = edited || block.edited != 0;
    }
    if (!edited) return length;
    std::string encoded;
    for (const Block& block : blocks_) {
        if (block.edited == 0) continue;
        for (const TextPiece& piece : block.pieces) {
            if (!piece.IsEdited()) continue;
            encoded.clear();
            if (EncodeCp932(piece.Units(), encoded)) return std::nullopt;
            length += encoded.size() + piece.BreakBytes();
        }
    }
    return length;
}

bool TextStore::Holds(std::string_view bytes) const
{
    // A text that cannot be encoded has no length and so compares unequal here. Equal lengths also
    // keep `at` within `bytes` in the comparison below.
    if (ByteLength() != bytes.size()) return false;
    bool equal = true;
    std::size_t at = 0;
    const bool encodable = !VisitBytes([&](std::string_view run, bool) {
        equal = bytes.substr(at, run.size()) == run;
        at += run.size();
        return equal;
    });
    return encodable && equal;
}

PieceChange TextStore::Replace(TextPlace from, TextPlace to, std::u16string_view units, TextPlace* end)
{
    HeldChange change = ReplaceHeld(from, to, units, end);
    return {change.first, std::move(change.removed).Flattened(), change.inserted};
}

// Joins what stays of the first piece, the new units and what stays of the last piece, cuts that
// into pieces and swaps them for the whole pieces touched. `from` must not lie after `to`, and
// `to.unit` must lie within its piece, as append() throws beyond it.
TextStore::HeldChange TextStore::ReplaceHeld(TextPlace from, TextPlace to, std::u16string_view units, TextPlace* end)
{
    const std::u16string firstUnits = Units(from.piece);
    const std::u16string lastUnits = to.piece == from.piece ? firstUnits : Units(to.piece);
    // Read before the swap, while `to` still names a piece of the old text.
    const bool endsLine = Piece(to.piece).EndsLine();
    const bool atTextEnd = to.piece + 1 == pieceCount_;

    std::u16string joined = firstUnits.substr(0, from.unit);
    AppendWithLineFeeds(joined, units);
    // The end of the new units is noted before the rest is appended. Replacing units 1 to 3 of
    // "hello" with "X\r\nY" joins to "hX\nYlo" with the end at 4.
    std::size_t endUnit = joined.size();
    joined.append(lastUnits, to.unit);

    std::vector<TextPiece> pieces = CutUnits(joined, endsLine, atTextEnd);
    // The place after the new units, found among the new pieces as their line breaks count one unit.
    TextPlace after{from.piece + pieces.size(), 0};
    // In that example "hX" and its break take 3 of the 4 units, which leaves unit 1 of "Ylo". If
    // the joined text ends in LF with no piece after it, no piece matches, and the place stays at
    // the start of the piece that follows.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::size_t length = pieces[i].Units().size();
        if (endUnit <= length) {
            after = {from.piece + i, endUnit};
            break;
        }
        endUnit -= length + pieces[i].BreakUnits();
    }

    // The number of new pieces is taken here because the next line moves them away.
    HeldChange change{from.piece, {}, pieces.size()};
    change.removed = SwapHeld(from.piece, to.piece - from.piece + 1, HeldPieces(std::move(pieces)));
    // Normalised after the swap, as it has to look at the pieces now in the store.
    if (end) *end = Normalized(after);
    return change;
}

std::vector<TextPiece> TextStore::SwapPieces(std::size_t first, std::size_t count, std::vector<TextPiece> pieces)
{
    return SwapHeld(first, count, HeldPieces(std::move(pieces))).Flattened();
}

// Takes `count` pieces out from `first` on and puts `pieces` there. Calling it again with the same
// `first`, the number put in and the returned list undoes it, which is how TextEdit goes back and
// forth.
TextStore::HeldPieces TextStore::SwapHeld(std::size_t first, std::size_t count, HeldPieces pieces)
{
    const BlockPlace start = Locate(first);
    // The block of the last piece taken, and the index after it there.
    BlockPlace end = start;
    // Looks up the last piece taken rather than the one after it. When the range stops at a
    // block's end, `end` then stays in that block, and the next one is not touched.
    if (count > 0) {
        end = Locate(first + count - 1);
        ++end.index;
    }
    HeldPieces removed;
    pieceCount_ = pieceCount_ - count + pieces.Size();
    // Within one block, a few pieces in: the block is edited in place and the index kept.
    if (start.block == end.block && pieces.blocks_.size() <= 1) {
        // Must come before Take(), which may carry the whole block away and leave an empty one
        // with no figures to take off the totals.
        Untotal(blocks_[start.block]);
        removed.Take(blocks_[start.block], start.index, end.index);
        auto& target = blocks_[start.block].pieces;
        if (!pieces.blocks_.empty()) {
            auto& in = pieces.blocks_.front().pieces;
            target.insert(target.begin() + static_cast<std::ptrdiff_t>(start.index), std::make_move_iterator(in.begin()),
                std::make_move_iterator(in.end()));
        }
        Counted(start.block);
        TidyBlocks(start.block, start.block);
        return removed;
    }

    for (std::size_t b = start.block; b <= end.block; ++b) Untotal(blocks_[b]);
    if (start.block == end.block) {
        removed.Take(blocks_[start.block], start.index, end.index);
    } else {
        // The rest of the first block, the blocks between, then the start of the last one. Blocks
        // taken whole move with their figures, so a large removal does not handle their pieces one
        // by one.
        removed.Take(blocks_[start.block], start.index, blocks_[start.block].pieces.size());
        for (std::size_t b = start.block + 1; b < end.block; ++b) removed.Take(blocks_[b], 0, blocks_[b].pieces.size());
        removed.Take(blocks_[end.block], 0, end.index);
    }
    // What the first block keeps before the swap stays in it; what follows the swap there goes
    // to a block of its own where whole blocks come in between.
    std::size_t last = end.block;
    std::vector<TextPiece>& head = blocks_[start.block].pieces;
    if (pieces.blocks_.size() <= 1) {
        if (!pieces.blocks_.empty()) {
            auto& in = pieces.blocks_.front().pieces;
            head.insert(head.begin() + static_cast<std::ptrdiff_t>(start.index), std::make_move_iterator(in.begin()),
                std::make_move_iterator(in.end()));
        }
    } else {
        const auto at = blocks_.begin() + static_cast<std::ptrdiff_t>(start.block) + 1;
        if (start.block == end.block && start.index < head.size()) {
            Block tail;
            tail.pieces.assign(
                std::make_move_iterator(head.begin() + static_cast<std::ptrdiff_t>(start.index)), std::make_move_iterator(head.end()));
            head.erase(head.begin() + static_cast<std::ptrdiff_t>(start.index), head.end());
            Count(tail);
            blocks_.insert(at, std::move(tail));
            ++last;
        }
        // Follows the block that holds what comes after the swap. With everything in block 4, a
        // tail split off and 3 blocks put in, `last` goes from 4 to 5 to 8: the new blocks are 5
        // to 7 and the tail is 8.
        last += pieces.blocks_.size();
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(start.block) + 1, std::make_move_iterator(pieces.blocks_.begin()),
            std::make_move_iterator(pieces.blocks_.end()));
    }
    // Just the blocks that were cut into are counted again; those put in bring their figures
    // along. The loop after this adds the whole range to the totals, matching what was taken off
    // above.
    Count(blocks_[start.block]);
    if (end.block != start.block) Count(blocks_[last]);
    for (std::size_t b = start.block; b <= last; ++b) Total(blocks_[b]);
    index_.stale = true;
    lastLocated_ = {};
    TidyBlocks(start.block, last);
    return removed;
}

std::size_t TextStore::ShownLength(const HeldPieces& pieces) const
{
    std::size_t units = 0;
    for (const Block& block : pieces.blocks_) units += ShownUnits(block);
    return units;
}

// Up to 2048 pieces stay in one block, which lets SwapHeld() edit in place; 2500 are split into
// 1024, 1024 and 452.
TextStore::HeldPieces::HeldPieces(std::vector<TextPiece> pieces) : size_(pieces.size())
{
    if (pieces.empty()) return;
    if (pieces.size() <= 2 * BlockPieces) {
        blocks_.emplace_back().pieces = std::move(pieces);
        Count(blocks_.back());
        return;
    }
    for (std::size_t start = 0; start < pieces.size(); start += BlockPieces) {
        const auto begin = pieces.begin() + static_cast<std::ptrdiff_t>(start);
        const auto end = pieces.begin() + static_cast<std::ptrdiff_t>(std::min(start + BlockPieces, pieces.size()));
        Block& block = blocks_.emplace_back();
        block.pieces.assign(std::make_move_iterator(begin), std::make_move_iterator(end));
        Count(block);
    }
}

// Blocks copied whole keep the figures already worked out, while parts are counted afresh. From
// blocks of 1024 and 500 pieces, 100 from 1000 on are 24 of the first and 76 of the second. A
// count past the end gives what there is.
TextStore::HeldPieces TextStore::HeldPieces::Copy(std::size_t first, std::size_t count) const
{
    HeldPieces copy;
    for (const Block& block : blocks_) {
        if (count == 0) break;
        if (first >= block.pieces.size()) {
            first -= block.pieces.size();
            continue;
        }
        const std::size_t taken = std::min(count, block.pieces.size() - first);
        if (taken == block.pieces.size()) {
            copy.blocks_.push_back(block);
        } else {
            Block& part = copy.blocks_.emplace_back();
            const auto begin = block.pieces.begin() + static_cast<std::ptrdiff_t>(first);
            part.pieces.assign(begin, begin + static_cast<std::ptrdiff_t>(taken));
            Count(part);
        }
        copy.size_ += taken;
        count -= taken;
        first = 0;
    }
    return copy;
}

void TextStore::HeldPieces::Append(HeldPieces more)
{
    blocks_.insert(blocks_.end(), std::make_move_iterator(more.blocks_.begin()), std::make_move_iterator(more.blocks_.end()));
    size_ += more.size_;
}

std::vector<TextPiece> TextStore::HeldPieces::Flattened() &&
{
    if (blocks_.size() == 1) return std::move(blocks_.front().pieces);
    std::vector<TextPiece> pieces;
    pieces.reserve(size_);
    for (Block& block : blocks_) std::move(block.pieces.begin(), block.pieces.end(), std::back_inserter(pieces));
    return pieces;
}

// Takes the block's pieces from `from` to `to`: the block itself where that is all of it.
void TextStore::HeldPieces::Take(Block& block, std::size_t from, std::size_t to)
{
    // Returns early so that an empty range adds no empty block to the list. Where just a part is
    // taken, what remains in `block` still has its old figures, and the caller has to count it
    // again.
    if (from >= to) return;
    size_ += to - from;
    if (from == 0 && to == block.pieces.size()) {
        blocks_.push_back(std::exchange(block, Block{}));
        return;
    }
    Block& part = blocks_.emplace_back();
    const auto begin = block.pieces.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = block.pieces.begin() + static_cast<std::ptrdiff_t>(to);
    part.pieces.assign(std::make_move_iterator(begin), std::make_move_iterator(end));
    block.pieces.erase(begin, end);
    Count(part);
}

// Makes many swaps in one pass over the blocks. The spans must be in order and apart, with `first`
// counted in the pieces before any of the swaps, and `swaps.pieces` must hold the pieces to
// insert, span after span. What it returns undoes it when passed in again.
TextStore::PieceSwaps TextStore::SwapPieceRuns(PieceSwaps swaps)
{
    // Each span becomes the one that undoes it where it stands; the pieces it removes go to a list
    // of their own, which takes the place of those it inserted.
    std::size_t removedCount = 0;
    for (const PieceSwaps::Span& span : swaps.spans) removedCount += span.count;
    std::vector<TextPiece> removed;
    removed.reserve(removedCount);
    auto inserted = swaps.pieces.begin();
    std::vector<std::size_t> touched;
    auto span = swaps.spans.begin();
    std::size_t blockStart = 0;
    std::ptrdiff_t shift = 0;  // how far the pieces after the swaps done so far moved
    std::size_t carried = 0;  // pieces of the last swap still to take from the next blocks
    for (std::size_t b = 0; b < blocks_.size() && (carried > 0 || span != swaps.spans.end()); ++b) {
        std::vector<TextPiece>& pieces = blocks_[b].pieces;
        const std::size_t blockEnd = blockStart + pieces.size();
        const bool lastBlock = b + 1 == blocks_.size();
        // A swap at the very end of the text starts past the last piece, in no block, so the last
        // block takes it.
        const auto startsHere
            = [&](auto at) { return at != swaps.spans.end() && (at->first < blockEnd || (lastBlock && at->first == blockEnd)); };
        if (carried == 0 && !startsHere(span)) {
            blockStart = blockEnd;
            continue;
        }
        std::size_t room = pieces.size();
        for (auto at = span; startsHere(at); ++at) room += at->inserted;
        std::vector<TextPiece> rebuilt;
        rebuilt.reserve(room);
        const auto take = [&](std::size_t from, std::size_t count, std::vector<TextPiece>& to) {
            const auto begin = pieces.begin() + static_cast<std::ptrdiff_t>(from);
            std::move(begin, begin + static_cast<std::ptrdiff_t>(count), std::back_inserter(to));
        };
        // A span of 30 pieces that starts 10 before its block's end leaves 20 carried; the next
        // block gives up its first 20 here. The pieces inserted for it all went to the block where
        // the span started.
        std::size_t i = std::min(carried, pieces.size());
        if (carried > 0) take(0, i, removed);
        carried -= i;
        for (; carried == 0 && startsHere(span); ++span) {
            const std::size_t at = span->first - blockStart;
            take(i, at - i, rebuilt);
            const std::size_t taken = std::min<std::size_t>(span->count, pieces.size() - at);
            take(at, taken, removed);
            i = at + taken;
            carried = span->count - taken;
            const auto end = inserted + span->inserted;
            std::move(inserted, end, std::back_inserter(rebuilt));
            inserted = end;
            // Two spans at 10 and 20 that each put 3 pieces in place of 1 become spans at 10 and
            // 22: the first moved what follows by 2. Count and inserted change places.
            const auto first = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span->first) + shift);
            shift += static_cast<std::ptrdiff_t>(span->inserted) - static_cast<std::ptrdiff_t>(span->count);
            *span = {first, span->inserted, span->count};
        }
        take(i, pieces.size() - i, rebuilt);
        pieces = std::move(rebuilt);
        // The pieces are already replaced, but the block's figures are still the old ones, so the
        // totals can be corrected by the difference.
        Recount(b);
        touched.push_back(b);
        blockStart = blockEnd;
    }
    pieceCount_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pieceCount_) + shift);
    // From the back, because dropping or splitting a block renumbers the blocks after it, and
    // those still to do lie before it.
    for (auto b = touched.rbegin(); b != touched.rend(); ++b) TidyBlocks(*b, *b);
    swaps.pieces = std::move(removed);
    return swaps;
}

bool TextStore::BlockIsAsRead(std::size_t block) const
{
    return IsOneRun(blocks_[block]);
}

TextStore::BlockPlace TextStore::Locate(std::size_t piece) const
{
    // An edit looks up the same few pieces many times over: the block found last goes first.
    if (lastLocated_.block < blocks_.size() && piece >= lastLocated_.index
        && piece - lastLocated_.index < blocks_[lastLocated_.block].pieces.size())
        return {lastLocated_.block, piece - lastLocated_.index};
    const auto [block, first] = Indexed().pieces.BlockPast(piece);
    // A piece past the end gives the last block and an index at or behind its end, so a caller
    // must not read a piece there without checking.
    if (block == blocks_.size()) return {block - 1, blocks_.back().pieces.size() + (piece - first)};
    // Here `index` holds the number of the block's first piece, unlike in the places returned.
    lastLocated_ = {block, first};
    return {block, piece - first};
}

// Rebuilds the sums over the blocks once after edits that changed their number, when next asked
// for. Shown units and rows not yet known go in as unknown, so that a rebuild counts no text.
TextStore::Index& TextStore::Indexed() const
{
    if (!index_.stale) return index_;
    std::vector<std::size_t> pieces;
    std::vector<std::size_t> lineEnds;
    std::vector<std::optional<std::size_t>> shownUnits;
    for (const Block& block : blocks_) {
        pieces.push_back(block.pieces.size());
        lineEnds.push_back(block.lineEnds);
        shownUnits.push_back(block.shownUnits);
    }
    index_.pieces.Assign(std::move(pieces));
    index_.lineEnds.Assign(std::move(lineEnds));
    index_.shownUnits.Assign(shownUnits);
    index_.estimatedRows.Assign(KnownEstimates(index_.estimatedCells));
    index_.stale = false;
    return index_;
}

std::vector<std::optional<std::size_t>> TextStore::KnownEstimates(std::size_t cells) const
{
    std::vector<std::optional<std::size_t>> estimates;
    estimates.reserve(blocks_.size());
    for (const Block& block : blocks_)
        estimates.push_back(block.estimatedFor != 0 && block.estimatedFor == cells ? std::optional(block.estimatedRows) : std::nullopt);
    return estimates;
}

LazyBlockSums& TextStore::EstimatedRowsFor(std::size_t cells) const
{
    Index& index = Indexed();
    // The sums serve one width; a new one starts from the blocks that already have an estimate for
    // it.
    if (index.estimatedCells != cells) {
        index.estimatedCells = cells;
        index.estimatedRows.Assign(KnownEstimates(cells));
    }
    return index.estimatedRows;
}

// Counts the block's own figures afresh; what is worked out when asked is forgotten.
void TextStore::Count(Block& block)
{
    block.lineEnds = block.uneditedBytes = block.edited = block.editedBytesBound = 0;
    block.shownUnits.reset();
    block.estimatedFor = 0;
    for (const TextPiece& piece : block.pieces) {
        block.lineEnds += piece.BreakUnits();
        if (piece.IsEdited()) {
            ++block.edited;
            // Two bytes for each unit is the most it takes when written, so 10 units that end
            // their line count 22. Searches measure their progress by the same figure.
            block.editedBytesBound += 2 * piece.Units().size() + piece.BreakBytes();
        } else {
            block.uneditedBytes += piece.ByteLength() + piece.BreakBytes();
        }
    }
}

// Counts an edited block again, and the totals and the index by the difference.
void TextStore::Recount(std::size_t b)
{
    Untotal(blocks_[b]);
    Counted(b);
}

void TextStore::Untotal(const Block& block)
{
    // Takes off the figures stored in the block, so it has to run before Count() replaces them.
    lineEnds_ -= block.lineEnds;
    bytesBound_ -= block.uneditedBytes + block.editedBytesBound;
}

void TextStore::Total(const Block& block)
{
    lineEnds_ += block.lineEnds;
    bytesBound_ += block.uneditedBytes + block.editedBytesBound;
}

// Counts a block whose former counts were taken off the totals.
void TextStore::Counted(std::size_t b)
{
    Block& block = blocks_[b];
    Count(block);
    Total(block);
    lastLocated_ = {};
    // A stale index is rebuilt whole from the blocks, so there is nothing to correct. Otherwise
    // sizes and line ends are set at once, while shown units and rows are forgotten until asked
    // for.
    if (index_.stale) return;
    index_.pieces.Set(b, block.pieces.size());
    index_.lineEnds.Set(b, block.lineEnds);
    index_.shownUnits.Forget(b);
    index_.estimatedRows.Forget(b);
}

// Drops the blocks from `first` to `last` that an edit emptied, and splits the one it filled
// (the first) where it grew too large.
void TextStore::TidyBlocks(std::size_t first, std::size_t last)
{
    // Goes backwards so that erasing a block leaves the numbers of those still to check as they
    // were. One block stays even when empty, since Locate() relies on there being a last one.
    for (std::size_t b = last + 1; b-- > first;) {
        if (blocks_.size() > 1 && blocks_[b].pieces.empty()) {
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
            index_.stale = true;
            lastLocated_ = {};
        }
    }
    if (first >= blocks_.size() || blocks_[first].pieces.size() <= 2 * BlockPieces) return;
    std::vector<TextPiece>& pieces = blocks_[first].pieces;
    std::vector<Block> parts;
    // 3000 pieces are split into 1024, 1024 and 952. The totals need no change, as the parts add
    // up to the figures of the block they came from.
    for (std::size_t start = BlockPieces; start < pieces.size(); start += BlockPieces) {
        const auto begin = pieces.begin() + static_cast<std::ptrdiff_t>(start);
        const auto end = pieces.begin() + static_cast<std::ptrdiff_t>(std::min(start + BlockPieces, pieces.size()));
        Block part;
        part.pieces.assign(std::make_move_iterator(begin), std::make_move_iterator(end));
        Count(part);
        parts.push_back(std::move(part));
    }
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(BlockPieces), pieces.end());
    Count(blocks_[first]);
    index_.stale = true;
    lastLocated_ = {};
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(first) + 1, std::make_move_iterator(parts.begin()),
        std::make_move_iterator(parts.end()));
}

std::size_t TextStore::UnitsBeforeInLine(std::size_t piece) const
{
    const BlockPlace at = Locate(std::min(piece, pieceCount_));
    std::size_t units = 0;
    // Back from the piece to its line's start: pieces in its own block and the line's first,
    // the counts the blocks between keep (a block without a line end lies wholly in the line).
    for (std::size_t b = at.block + 1; b-- > 0;) {
        const Block& block = blocks_[b];
        // The piece's own block is walked piece by piece even without a line end, because just the
        // pieces before `at.index` count there.
        if (b != at.block && block.lineEnds == 0) {
            units += ShownUnits(block);
        } else {
            for (std::size_t i = b == at.block ? at.index : block.pieces.size(); i-- > 0;) {
                if (block.pieces[i].EndsLine()) return units;
                units += UnitCount(block.pieces[i]);
            }
        }
    }
    return units;
}
