#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A fast 64-bit hash of a stream of bytes, the same however the stream is cut into pieces: for
// telling whether bytes are still the ones seen before (not a defence against a forger). Four
// lanes over 64-byte blocks, so the multiplications overlap.
class ByteHasher {
public:
    void Add(std::string_view bytes);
    std::uint64_t Finish() const;

private:
    void MixBlock(const char* block);

    std::uint64_t lanes_[4] = {1, 2, 3, 4};
    std::uint64_t total_ = 0;
    char block_[64];
    std::size_t filled_ = 0;
};
