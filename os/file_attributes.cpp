#include "file_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// The names of a file's extended attributes; empty where its file system has none.
bool ListAttributes(int descriptor, std::vector<std::string>& names)
{
    std::string list;
    while (true) {
        const ssize_t size = flistxattr(descriptor, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = flistxattr(descriptor, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return false;  // the list grew meanwhile: ask again
    }
    names.clear();
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = list.find('\0', start);
        names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool ReadAttribute(int descriptor, const std::string& name, std::string& value)
{
    while (true) {
        const ssize_t size = fgetxattr(descriptor, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = fgetxattr(descriptor, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    for (const auto& each : names)
        if (each == name) return true;
    return false;
}

bool CopyAttributes(int former, int fresh)
{
    std::vector<std::string> wanted;
    std::vector<std::string> own;
    if (!ListAttributes(former, wanted) || !ListAttributes(fresh, own)) return false;
    // A folder's default ACL, for one, gives a new file an ACL the former file may not have had.
    for (const auto& name : own)
        if (!Contains(wanted, name) && fremovexattr(fresh, name.c_str()) != 0) return false;
    std::string value;
    std::string ownValue;
    for (const auto& name : wanted) {
        if (!ReadAttribute(former, name, value)) return false;
        // Setting a value the file already has (a security label) may need a privilege.
        if (Contains(own, name) && ReadAttribute(fresh, name, ownValue) && ownValue == value) continue;
        if (fsetxattr(fresh, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

}  // namespace

bool GiveAttributes(int former, const struct stat& formerStatus, int fresh)
{
    const mode_t mode = formerStatus.st_mode & 07777;
    if (fchown(fresh, formerStatus.st_uid, formerStatus.st_gid) != 0 || !CopyAttributes(former, fresh) || fchmod(fresh, mode) != 0)
        return false;
    // The system may quietly leave a bit out (setgid for a group the user is not in).
    struct stat given { };
    return fstat(fresh, &given) == 0 && given.st_uid == formerStatus.st_uid && given.st_gid == formerStatus.st_gid
        && (given.st_mode & 07777) == mode;
}
