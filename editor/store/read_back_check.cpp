#include "read_back_check.h"

#include "document/normalize_line_breaks.h"

#include <algorithm>

namespace {

// A piece as it is written, its line break as CR LF, and as it is to read back, its line break
// as u'\n'.
struct WrittenPiece {
    std::size_t index;
    std::string bytes;
    std::u16string reading;
    std::size_t units;  // without the line break
};

std::optional<WrittenPiece> Written(const TextStore& store, std::size_t index)
{
    const TextPiece& piece = store.Piece(index);
    WrittenPiece written{index, {}, {}, 0};
    if (piece.IsEdited()) {
        if (EncodeCp932(piece.Units(), written.bytes)) return std::nullopt;
        written.reading = ReadBackCp932(piece.Units());
    } else {
        written.bytes = store.BytesAsRead().substr(piece.Offset(), piece.ByteLength());
        written.reading = store.UnitsOf(piece);
    }
    written.units = written.reading.size();
    if (piece.EndsLine()) {
        written.bytes += "\r\n";
        written.reading += u'\n';
    }
    return written;
}

// The first unit of `meant` that `read` differs at, as the mark to blame: a mark whose byte
// reads otherwise is the unit that differs, and one whose byte takes the next byte into a pair
// of marks leaves that next unit to differ, which is then no mark (every character other than a
// mark is written as a whole code).
std::size_t MisreadMarkAt(const std::u16string& meant, const std::u16string& read)
{
    const auto differs
        = static_cast<std::size_t>(std::mismatch(meant.begin(), meant.end(), read.begin(), read.end()).first - meant.begin());
    const std::size_t at = std::min(differs, meant.size() - 1);
    return at > 0 && !IsByteMark(meant[at]) ? at - 1 : at;
}

// The piece and the unit in it where `first` and then `second` (if any), written one after the
// other, read back otherwise than they are to, as a read of the file reads them.
std::optional<TextPlace> FirstMisread(const WrittenPiece& first, const WrittenPiece* second)
{
    std::string bytes = first.bytes;
    std::u16string meant = first.reading;
    if (second) {
        bytes += second->bytes;
        meant += second->reading;
    }
    const std::u16string read = DecodeCp932(TakeNormalized(std::move(bytes)));
    if (read == meant) return std::nullopt;
    const std::size_t at = MisreadMarkAt(meant, read);
    if (!second || at < first.reading.size()) return TextPlace{first.index, std::min(at, first.units)};
    return TextPlace{second->index, std::min(at - first.reading.size(), second->units)};
}

}  // namespace

std::optional<MisreadByteMark> FindMisreadByteMark(const TextStore& store)
{
    const std::size_t count = store.PieceCount();
    std::optional<WrittenPiece> previous;  // the edited piece looked at last, kept for its join with the next
    std::optional<TextPlace> misread;
    std::size_t first = 0;  // of the block
    for (std::size_t b = 0; b < store.BlockCount() && !misread; first += store.PiecesOfBlock(b).size(), ++b) {
        if (store.BlockIsAsRead(b)) continue;
        const std::vector<TextPiece>& pieces = store.PiecesOfBlock(b);
        for (std::size_t k = 0; k < pieces.size() && !misread; ++k) {
            if (!pieces[k].IsEdited()) continue;
            const std::size_t index = first + k;
            std::optional<WrittenPiece> edited = Written(store, index);
            if (!edited) return std::nullopt;
            if (index > 0) {
                const std::optional<WrittenPiece> before
                    = previous && previous->index == index - 1 ? std::move(previous) : Written(store, index - 1);
                misread = FirstMisread(*before, &*edited);
            }
            // The join with an edited piece after it is looked at with that piece.
            if (!misread && index + 1 < count && !store.Piece(index + 1).IsEdited()) {
                const std::optional<WrittenPiece> after = Written(store, index + 1);
                misread = FirstMisread(*edited, &*after);
            } else if (!misread && count == 1)
                misread = FirstMisread(*edited, nullptr);
            previous = std::move(edited);
        }
    }
    if (!misread) return std::nullopt;
    const char16_t mark = store.Units(misread->piece)[misread->unit];
    return MisreadByteMark{store.LineOfPiece(misread->piece) + 1, store.UnitsBeforeInLine(misread->piece) + misread->unit + 1,
        static_cast<unsigned char>(mark - FirstByteMark)};
}
