#include "text_stretch.h"

#include "cp932/cp932_codec.h"

#include <algorithm>
#include <string>

std::size_t TextStretch::MaxUnits() const
{
    std::size_t units = head_.size() + tail_.size();
    for (const Part& part : middle_) units += RoomFor(part);
    return units;
}

std::size_t TextStretch::WriteUnits(char16_t* out) const
{
    char16_t* at = std::copy(head_.begin(), head_.end(), out);
    for (const Part& part : middle_) at += Write(part, at);
    return static_cast<std::size_t>(std::copy(tail_.begin(), tail_.end(), at) - out);
}

void TextStretch::Visit(const std::function<void(std::u16string_view)>& visit) const
{
    visit(head_);
    std::u16string room;
    for (const Part& part : middle_) {
        room.resize(RoomFor(part));
        visit(std::u16string_view(room.data(), Write(part, room.data())));
    }
    visit(tail_);
}

// Decoding never gives more units than it is given bytes.
std::size_t TextStretch::RoomFor(const Part& part)
{
    if (const auto* piece = std::get_if<TextPiece>(&part)) return piece->Units().size() + 1;
    return std::get<ByteRun>(part).length;
}

std::size_t TextStretch::Write(const Part& part, char16_t* out) const
{
    if (const auto* piece = std::get_if<TextPiece>(&part)) {
        const std::u16string_view units = piece->Units();
        std::copy(units.begin(), units.end(), out);
        if (!piece->EndsLine()) return units.size();
        out[units.size()] = u'\n';
        return units.size() + 1;
    }
    // Runs start and end between whole characters and line ends, so decoding one at a time gives
    // what decoding their pieces would.
    const auto& run = std::get<ByteRun>(part);
    return DecodeCp932(std::string_view(*bytes_).substr(run.offset, run.length), out);
}
