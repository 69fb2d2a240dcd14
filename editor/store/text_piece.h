#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

// One piece of the editor's text, as small as a line record can be: either a stretch of the
// bytes the text was read with (never edited, so written back as they are) or the UTF-16 units
// of an edited stretch, shared by every copy of the piece (the store and its undo history).
// Neither holds a line break; a piece that ends its line is followed by one.
class TextPiece {
public:
    static TextPiece OfBytes(std::uint32_t offset, std::uint32_t length, bool endsLine);
    // `units`: fewer than 2^31, as a piece holds about a kilobyte.
    static TextPiece OfUnits(std::u16string_view units, bool endsLine);

    TextPiece(const TextPiece& other) noexcept : bits_(other.bits_) { Share(); }
    TextPiece(TextPiece&& other) noexcept : bits_(std::exchange(other.bits_, EmptyBytes)) { }
    TextPiece& operator=(TextPiece other) noexcept
    {
        std::swap(bits_, other.bits_);
        return *this;
    }
    ~TextPiece() { Release(); }

    bool IsEdited() const { return (bits_ & BytesTag) == 0; }
    bool EndsLine() const { return IsEdited() ? (Edited()->lengthAndEndsLine & UnitsEndLine) != 0 : (bits_ & EndsLineBit) != 0; }
    // The line break after the piece: one unit as shown (LF), two bytes as written (CR LF).
    std::size_t BreakUnits() const { return EndsLine() ? 1 : 0; }
    std::size_t BreakBytes() const { return EndsLine() ? 2 : 0; }

    // Of a piece that is not edited: where its bytes are in the text it was read with.
    std::uint32_t Offset() const { return static_cast<std::uint32_t>(bits_ >> 32); }
    std::uint32_t ByteLength() const { return static_cast<std::uint32_t>(bits_ & 0xFFFF'FFFFu) >> 2; }
    // Where its bytes end there, its line break included.
    std::size_t EndOffset() const { return std::size_t{Offset()} + ByteLength() + BreakBytes(); }
    // Its length without the line break in bytes as written, which is also its width in cells:
    // its bytes as read, or for an edited piece one for each half-width unit (Latin, half-width
    // katakana, a byte mark) and two for each other.
    std::size_t WrittenLength() const;

    // Of an edited piece.
    std::u16string_view Units() const
    {
        const EditedUnits* edited = Edited();
        return {reinterpret_cast<const char16_t*>(edited + 1), edited->lengthAndEndsLine & ~UnitsEndLine};
    }

private:
    // The header of an edited piece's one allocation; its units follow it.
    struct EditedUnits {
        std::uint32_t users;
        std::uint32_t lengthAndEndsLine;
    };
    static constexpr std::uint32_t UnitsEndLine = 0x8000'0000u;

    static constexpr std::uint64_t BytesTag = 1;
    static constexpr std::uint64_t EndsLineBit = 2;
    static constexpr std::uint64_t EmptyBytes = BytesTag;

    explicit TextPiece(std::uint64_t bits) : bits_(bits) { }

    EditedUnits* Edited() const { return reinterpret_cast<EditedUnits*>(static_cast<std::uintptr_t>(bits_)); }
    void Share() const
    {
        if (IsEdited()) ++Edited()->users;
    }
    void Release() const
    {
        if (IsEdited() && --Edited()->users == 0) ::operator delete(Edited());
    }

    // A piece of bytes: offset in the upper half, length, ends-line bit and tag in the lower;
    // an edited piece: the pointer to its units, whose alignment leaves the tag bit clear.
    std::uint64_t bits_;
};

static_assert(sizeof(TextPiece) == 8);
