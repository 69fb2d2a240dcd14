#include "temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string_view>

namespace {

constexpr std::string_view TemporaryMark = ".saving-";
constexpr std::uint64_t TemporaryNumbers = 1000000000;  // nine digits at most
constexpr std::size_t TemporaryNumberDigits = 9;

// The temporary file's name up to its number: the target's own where that fits the folder's
// limit on names, the program's otherwise.
std::string TemporaryStem(int folder, const std::string& name)
{
    long limit = fpathconf(folder, _PC_NAME_MAX);
    if (limit < 0) limit = NAME_MAX;
    const std::size_t longest = 1 + name.size() + TemporaryMark.size() + TemporaryNumberDigits;
    const std::string stem = longest <= static_cast<std::size_t>(limit) ? name : "kirven";
    return "." + stem + std::string(TemporaryMark);
}

bool IsTemporaryName(std::string_view name)
{
    const auto mark = name.rfind(TemporaryMark);
    if (name.size() < 2 || name.front() != '.' || mark == std::string_view::npos || mark < 2) return false;
    const std::string_view number = name.substr(mark + TemporaryMark.size());
    return !number.empty() && number.size() <= TemporaryNumberDigits && number.find_first_not_of("0123456789") == std::string_view::npos;
}

struct FolderListingCloser {
    void operator()(DIR* entries) const { closedir(entries); }
};

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether `name` in `folder` still names the file open as `descriptor`.
bool StillNamed(int folder, const std::string& name, int descriptor)
{
    struct stat named { };
    struct stat open { };
    return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(descriptor, &open) == 0 && SameFile(named, open);
}

void RemoveUnlessHeld(int folder, const std::string& name)
{
    struct stat named { };
    if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) || named.st_uid != geteuid()) return;
    // The file has the rights of the file it was to replace, which may be write-only or read-only.
    Descriptor file;
    for (const int access : {O_RDONLY, O_WRONLY}) {
        file = Descriptor(openat(folder, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.IsOpen() || errno != EACCES) break;
    }
    if (!file.IsOpen() || flock(file.Get(), LOCK_EX | LOCK_NB) != 0 || !StillNamed(folder, name, file.Get())) return;
    unlinkat(folder, name.c_str(), 0);
}

}  // namespace

TemporaryFile CreateTemporaryFile(int folder, const std::string& targetName, mode_t mode)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string stem = TemporaryStem(folder, targetName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        TemporaryFile file{Descriptor(), stem + std::to_string(random() % TemporaryNumbers)};
        file.descriptor = Descriptor(openat(folder, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
        if (!file.descriptor.IsOpen()) {
            if (errno == EEXIST) continue;
            return file;
        }
        // Another save that found the file before it was held removes it: another name is tried.
        if (flock(file.descriptor.Get(), LOCK_EX | LOCK_NB) == 0) {
            if (StillNamed(folder, file.name, file.descriptor.Get())) return file;
        } else if (errno != EWOULDBLOCK) {
            const int failure = errno;
            unlinkat(folder, file.name.c_str(), 0);
            file.descriptor.Close();
            errno = failure;
            return file;
        }
    }
    errno = EEXIST;
    return {};
}

void RemoveLeftTemporaryFiles(int folder)
{
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;  // a folder that may not be read keeps what it holds
    const std::unique_ptr<DIR, FolderListingCloser> entries(fdopendir(listing));
    if (!entries) {
        close(listing);
        return;
    }
    while (const dirent* entry = readdir(entries.get()))
        if (IsTemporaryName(entry->d_name)) RemoveUnlessHeld(folder, entry->d_name);
}
