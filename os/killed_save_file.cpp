#include "killed_save_file.h"

#include "byte_hash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

bool ReadAt(int descriptor, std::vector<char>& bytes, off_t length, off_t offset)
{
    bytes.resize(static_cast<std::size_t>(length));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = pread(descriptor, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::uint64_t HashOf(const std::vector<char>& bytes)
{
    ByteHasher hasher;
    hasher.Add(std::string_view(bytes.data(), bytes.size()));
    return hasher.Finish();
}

}  // namespace

KilledSaveLeft WhatTheKilledSaveLeft(int backup, const BackupRecord& record, int file)
{
    // A write-back cut short leaves former bytes over new ones over former ones: only the backup
    // can make that whole again.
    if (record.writingBack) return KilledSaveLeft::FormerOrTorn;
    struct stat status { };
    if (fstat(file, &status) != 0) return KilledSaveLeft::Unknown;
    const off_t size = status.st_size;
    std::vector<char> bytes, former;

    // The new content's whole chunks from the start.
    off_t written = 0;
    for (const std::uint64_t hash : record.newChunkHashes) {
        const off_t end = std::min(written + SaveChunk, record.newLength);
        if (size < end) break;
        if (!ReadAt(file, bytes, end - written, written)) return KilledSaveLeft::Unknown;
        if (HashOf(bytes) != hash) break;
        written = end;
    }
    if (written == record.newLength && size == record.newLength) return KilledSaveLeft::NewContent;

    // Then the chunk where the write stopped, never whole, then the former bytes; the file as
    // long as the former one, or as far as new bytes went past it.
    const off_t tornEnd = std::min(written + SaveChunk, record.newLength);
    if (size > record.length) return size < tornEnd ? KilledSaveLeft::FormerOrTorn : KilledSaveLeft::ChangedSince;
    if (size < record.length) return KilledSaveLeft::ChangedSince;
    for (off_t at = tornEnd; at < size; at += SaveChunk) {
        const off_t length = std::min(SaveChunk, size - at);
        if (!ReadAt(file, bytes, length, at) || !ReadAt(backup, former, length, record.bytesAt + at)) return KilledSaveLeft::Unknown;
        if (bytes != former) return KilledSaveLeft::ChangedSince;
    }
    return KilledSaveLeft::FormerOrTorn;
}
