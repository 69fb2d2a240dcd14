/*
 * Builds the folder's path from the environment, or the user database when HOME is unset or empty,
 * and separately creates it with its parents.
 */
#include "state_folder.h"

#include "posix_failure.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* user = getpwuid(getuid())) return user->pw_dir;
    return "/";
}

void MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return;
    if (errno != ENOENT) ThrowLastSystemError();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) ThrowSystemError(ENOENT);
    // With a/b/c and only a present, this call makes a/b before the mkdir below makes c.
    MakeFolder(path.substr(0, slash));
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ThrowLastSystemError();
}

}  // namespace

std::string StateFolderPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string base = state && *state == '/' ? std::string(state) : HomeFolder() + "/.local/state";
    return base + "/kirven";
}

void MakeStateFolder(const std::string& path)
{
    MakeFolder(path);
    struct stat status { };
    if (stat(path.c_str(), &status) != 0) ThrowLastSystemError();
    // mkdir reports EEXIST for a plain file too, so MakeFolder's success does not yet prove that a
    // folder is there.
    if (!S_ISDIR(status.st_mode)) ThrowSystemError(ENOTDIR);
    if ((status.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) ThrowLastSystemError();
}
