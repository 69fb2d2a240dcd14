/*
 * Keeps a file's former bytes in a backup while the file is overwritten, and puts them back after
 * a failure. Keep() writes the record and the bytes under the unfinished name, flushes them and
 * only then renames the backup, so the final name marks a complete one. ReadBackupRecord() parses
 * the same layout in a later process, and WriteBackFromBackup() serves both the running save and
 * that later repair. RecordText() and ReadBackupRecord() have to change together.
 */
#include "save_backup.h"

#include "byte_hash.h"
#include "descriptor.h"
#include "file_bytes.h"
#include "state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>

namespace {

constexpr std::string_view Heading = "KIRVEN in-place save backup 2\n";
// Right after the heading: what the save was writing into the file.
constexpr char WritingNew = 'N', WritingBack = 'F';
constexpr std::size_t HashBytes = 8;

HeldFile CreateIn(const std::string& folder)
{
    MakeStateFolder(folder);
    return HeldFile::Create(folder, UnfinishedBackupPrefix);
}

// The heading, what the save writes, "\nDEVICE INODE LENGTH PATHLENGTH NEWLENGTH\n", the path and
// the hashes of the new content's chunks; the file's bytes follow.
std::string RecordText(const BackupRecord& record)
{
    std::string text = std::string(Heading) + (record.writingBack ? WritingBack : WritingNew) + "\n" + std::to_string(record.device) + " "
        + std::to_string(record.inode) + " " + std::to_string(record.length) + " " + std::to_string(record.fullPath.size()) + " "
        + std::to_string(record.newLength) + "\n" + record.fullPath;
    // Least significant byte first, whatever the machine's byte order; ReadBackupRecord() puts
    // them together the same way.
    for (const std::uint64_t hash : record.newChunkHashes)
        for (std::size_t i = 0; i < HashBytes; ++i) text.push_back(static_cast<char>(hash >> (8 * i)));
    return text;
}

// Chunks are cut from the joined content, not from each run: two runs of 700 KiB give one hash
// over 1024 KiB and one over the last 376 KiB. Empty content gives no hashes.
std::vector<std::uint64_t> ChunkHashes(const std::vector<std::string_view>& runs)
{
    std::vector<std::uint64_t> hashes;
    ByteHasher chunk;
    off_t filled = 0;
    for (std::string_view run : runs) {
        while (!run.empty()) {
            const auto taken = std::min(run.size(), static_cast<std::size_t>(SaveChunk - filled));
            chunk.Add(run.substr(0, taken));
            run.remove_prefix(taken);
            filled += static_cast<off_t>(taken);
            if (filled == SaveChunk) {
                hashes.push_back(chunk.Finish());
                chunk = ByteHasher();
                filled = 0;
            }
        }
    }
    if (filled > 0) hashes.push_back(chunk.Finish());
    return hashes;
}

bool ReadAllAt(int descriptor, char* bytes, std::size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t got = pread(descriptor, bytes, length, offset);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before `length` bytes, which counts as a failure too.
        if (got <= 0) return false;
        bytes += got;
        length -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// Takes a number and the `end` character after it off the front of `text`: "12 34" with a space as
// `end` gives 12 and leaves "34". On failure `text` is unchanged. A number that runs to the very
// end is refused, since its last digits may be missing.
template<typename Number> bool ReadNumber(std::string_view& text, char end, Number& number)
{
    const auto [rest, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (failure != std::errc() || rest == text.data() + text.size() || *rest != end) return false;
    text.remove_prefix(static_cast<std::size_t>(rest - text.data()) + 1);
    return true;
}

}  // namespace

SaveBackup::SaveBackup(const std::string& folder) : folder_(folder), file_(CreateIn(folder)) { }

SaveBackup::~SaveBackup()
{
    // The lock is still held here, as file_ is destroyed only after this body, so no other process
    // can take the backup for a left one before its name is gone.
    if (!left_) unlinkat(AT_FDCWD, file_.Path().c_str(), 0);
}

bool SaveBackup::Keep(int file, const std::string& fullPath, const std::vector<std::string_view>& runs, WorkProgress* progress)
{
    struct stat status { };
    if (fstat(file, &status) != 0) return false;
    record_ = BackupRecord{status.st_dev, status.st_ino, status.st_size, fullPath, 0, ChunkHashes(runs), false, 0};
    for (const std::string_view run : runs) record_.newLength += static_cast<off_t>(run.size());
    const std::string record = RecordText(record_);
    // The former bytes start right after the record, whose text does not hold this offset; a
    // reader works it out from the parsed lengths.
    record_.bytesAt = static_cast<off_t>(record.size());
    const int backup = file_.Descriptor();
    // Everything must be on disk before the rename below: a later start deletes backups under the
    // unfinished name but trusts the record of one under the final name.
    if (!ReserveRoom(backup, record_.bytesAt + record_.length) || !WriteAllAt(backup, record, 0)
        || !CopyBytes(file, 0, backup, record_.bytesAt, record_.length, progress) || fdatasync(backup) != 0)
        return false;
    // Skips the slash and the leading dot: with folder "/s", "/s/.backup-ab" becomes
    // "/s/backup-ab".
    const std::string kept = folder_ + "/" + (file_.Path().substr(folder_.size() + 2));
    if (renameat(AT_FDCWD, file_.Path().c_str(), AT_FDCWD, kept.c_str()) != 0) return false;
    file_.Renamed(kept);
    const Descriptor folder(open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen()) FlushFolder(folder.Get());
    return true;
}

bool SaveBackup::WriteBack(int file)
{
    return WriteBackFromBackup(file_.Descriptor(), record_, file);
}

std::optional<BackupRecord> ReadBackupRecord(int backup)
{
    // Room for the heading, the state character and its newline, five numbers of up to 20 digits
    // each with its separator, and the longest path.
    std::string start(Heading.size() + 2 + 5 * 21 + PATH_MAX, '\0');
    ssize_t got;
    do {
        got = pread(backup, start.data(), start.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::nullopt;
    std::string_view text(start.data(), static_cast<std::size_t>(got));
    if (!text.starts_with(Heading)) return std::nullopt;
    text.remove_prefix(Heading.size());
    BackupRecord record;
    if (text.size() < 2 || (text[0] != WritingNew && text[0] != WritingBack) || text[1] != '\n') return std::nullopt;
    record.writingBack = text[0] == WritingBack;
    text.remove_prefix(2);
    std::size_t pathLength = 0;
    if (!ReadNumber(text, ' ', record.device) || !ReadNumber(text, ' ', record.inode) || !ReadNumber(text, ' ', record.length)
        || !ReadNumber(text, ' ', pathLength) || !ReadNumber(text, '\n', record.newLength) || text.size() < pathLength || record.length < 0
        || record.newLength < 0)
        return std::nullopt;
    record.fullPath = std::string(text.substr(0, pathLength));
    // What has been parsed so far is `got` less what remains in `text`; the hashes follow the
    // path.
    const auto hashesAt = static_cast<off_t>(static_cast<std::size_t>(got) - text.size() + pathLength);
    struct stat status { };
    if (fstat(backup, &status) != 0) return std::nullopt;
    // Rounded up, as the last chunk may be short: 2.5 MiB of new content has 3 hashes. The count
    // is checked against the bytes the backup really has before memory is taken for them, so a
    // damaged length cannot ask for a huge string.
    const off_t chunks = record.newLength / SaveChunk + (record.newLength % SaveChunk != 0);
    if (chunks > (status.st_size - hashesAt) / static_cast<off_t>(HashBytes)) return std::nullopt;
    std::string hashes(static_cast<std::size_t>(chunks) * HashBytes, '\0');
    if (!ReadAllAt(backup, hashes.data(), hashes.size(), hashesAt)) return std::nullopt;
    for (std::size_t at = 0; at < hashes.size(); at += HashBytes) {
        std::uint64_t hash = 0;
        // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set
        // all the higher bits of the hash.
        for (std::size_t i = 0; i < HashBytes; ++i) hash |= std::uint64_t{static_cast<unsigned char>(hashes[at + i])} << (8 * i);
        record.newChunkHashes.push_back(hash);
    }
    record.bytesAt = hashesAt + static_cast<off_t>(hashes.size());
    // The size has to match exactly; a backup cut short or with bytes to spare is not whole.
    if (status.st_size != record.bytesAt + record.length) return std::nullopt;
    return record;
}

bool WriteBackFromBackup(int backup, BackupRecord& record, int file)
{
    if (!record.writingBack) {
        // Were this cut short, the next start would find the file a mix that no save writes.
        const char writingBack = WritingBack;
        // Overwrites just the state character after the heading, and flushes it before the file is
        // touched. WhatTheKilledSaveLeft() then answers FormerOrTorn without comparing any bytes,
        // so an interrupted write-back is simply done again from the start.
        if (!WriteAllAt(backup, std::string_view(&writingBack, 1), static_cast<off_t>(Heading.size())) || fdatasync(backup) != 0)
            return false;
        record.writingBack = true;
    }
    // Room comes first, so a full disk fails before a byte of the file changes. The cut to the
    // former length drops new bytes written past it, and success is reported only once the result
    // is flushed.
    return ReserveRoom(file, record.length) && CopyBytes(backup, record.bytesAt, file, 0, record.length)
        && ftruncate(file, record.length) == 0 && fdatasync(file) == 0;
}
