/*
 * Reads and writes at explicit offsets, so the descriptors' own file positions are neither used
 * nor moved. CopyBytes fills a buffer a step at a time and hands it to WriteAllAt, which loops
 * until short writes add up to the whole and tells the progress. Reads, writes and reservations
 * interrupted by a signal are made again.
 */
#include "file_bytes.h"

#include "descriptor.h"
#include "work_progress.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

constexpr off_t CopyStep = off_t{1} << 20;
// Steps small enough for a progress shown to move, and a stop to come soon.
constexpr std::size_t ToldStep = std::size_t{1} << 20;

}  // namespace

bool ReserveRoom(int descriptor, off_t length)
{
    // fallocate refuses a length of zero with EINVAL, which would fail an empty file here.
    if (length == 0) return true;
    int result;
    do {
        result = fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, length);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EOPNOTSUPP;
}

bool WriteAllAt(int descriptor, std::string_view bytes, off_t offset, WorkProgress* progress)
{
    while (!bytes.empty()) {
        const std::size_t step = progress ? std::min(bytes.size(), ToldStep) : bytes.size();
        const ssize_t written = pwrite(descriptor, bytes.data(), step, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = ENOSPC;  // no room, though the system said no error
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
        if (progress && !progress->Advance(static_cast<std::uint64_t>(written))) return false;
    }
    return true;
}

bool CopyBytes(int from, off_t fromOffset, int to, off_t toOffset, off_t length, WorkProgress* progress)
{
    // A copy of 2.5 MiB takes a 1 MiB buffer and, with no short read, reads 1, 1 and 0.5 MiB.
    std::vector<char> buffer(static_cast<std::size_t>(std::min(length, CopyStep)));
    for (off_t done = 0; done < length;) {
        const auto wanted = static_cast<std::size_t>(std::min(length - done, CopyStep));
        const ssize_t got = pread(from, buffer.data(), wanted, fromOffset + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) {
            errno = EBUSY;
            return false;
        }
        if (!WriteAllAt(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)), toOffset + done, progress)) return false;
        done += got;
    }
    return true;
}

void FlushFolder(int folder)
{
    // Opened anew for reading, as fsync refuses a descriptor opened with O_PATH, and `folder` may
    // be one.
    const Descriptor listing(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.IsOpen()) fsync(listing.Get());  // a failure here loses nothing already written
}
