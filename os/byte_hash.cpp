#include "byte_hash.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint64_t Mix(std::uint64_t lane, std::uint64_t word)
{
    lane = (lane ^ word) * 0x9E3779B97F4A7C15u;
    return lane ^ (lane >> 29);
}

// Folds 16 bytes into a lane with one 64-by-64-bit multiplication, both halves of the product
// kept: half the multiplications of mixing a word at a time. A product of zero leaves the lane
// as it was rather than clearing it.
std::uint64_t MixPair(std::uint64_t lane, std::uint64_t first, std::uint64_t second, int key)
{
    constexpr std::uint64_t Keys[8] = {0xA0761D6478BD642Fu, 0xE7037ED1A0B428DBu, 0x8EBC6AF09C88C6E3u, 0x589965CC75374CC3u,
        0x1D8E4E27C47D124Fu, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u, 0x85EBCA77C2B2AE63u};
    const unsigned __int128 product = static_cast<unsigned __int128>(first ^ lane ^ Keys[key]) * (second ^ Keys[key + 4]);
    return lane ^ static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace

void ByteHasher::Add(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (filled_ == 0 && bytes.size() >= sizeof block_) {
            const std::size_t whole = bytes.size() - bytes.size() % sizeof block_;
            for (std::size_t at = 0; at < whole; at += sizeof block_) MixBlock(bytes.data() + at);
            bytes.remove_prefix(whole);
            continue;
        }
        const std::size_t taken = std::min(bytes.size(), sizeof block_ - filled_);
        std::memcpy(block_ + filled_, bytes.data(), taken);
        filled_ += taken;
        bytes.remove_prefix(taken);
        if (filled_ == sizeof block_) {
            MixBlock(block_);
            filled_ = 0;
        }
    }
}

std::uint64_t ByteHasher::Finish() const
{
    std::uint64_t hash = total_;
    for (std::size_t i = 0; i < filled_; ++i) hash = Mix(hash, static_cast<unsigned char>(block_[i]));
    for (const std::uint64_t lane : lanes_) hash = Mix(hash, lane);
    return hash;
}

void ByteHasher::MixBlock(const char* block)
{
    for (int i = 0; i < 4; ++i) {
        std::uint64_t words[2];
        std::memcpy(words, block + 16 * i, 16);
        lanes_[i] = MixPair(lanes_[i], words[0], words[1], i);
    }
    total_ += sizeof block_;
}
