/*
 * Runs work in forked children and brings the outcome back through pipes. A child sends its text,
 * or a one-letter answer about a lock, and ends with _exit. The parent closes the pipe ends it
 * does not use, reads until the other side closes, and collects the child with waitpid.
 * RunAsUnprivilegedUser builds on RunInChildProcess, so the parent keeps its own privileges.
 */
#include "other_process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace {

constexpr uid_t NobodyUser = 65534;
constexpr gid_t NogroupGroup = 65534;

std::string ReadAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

void WriteAll(int descriptor, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

std::string RunInChildProcess(const std::function<std::string()>& work)
{
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string output;
        try {
            output = work();
        } catch (const std::exception& failure) {
            output = std::string("uncaught: ") + failure.what();
        }
        WriteAll(channel[1], output);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(0);
    }
    // While the parent held its own copy of the write end, ReadAll would never see the end of the
    // pipe.
    close(channel[1]);
    // Reading comes before waitpid, because a child with more text than the pipe holds blocks
    // until it is read.
    std::string output = ReadAll(channel[0]);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) output += " [child ended by signal " + std::to_string(WTERMSIG(status)) + "]";
    return output;
}

std::string RunAsUnprivilegedUser(const std::string& folder, const std::function<std::string()>& work)
{
    if (geteuid() == 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (lchown(entry.path().c_str(), NobodyUser, NogroupGroup) != 0) throw std::runtime_error("lchown failed");
        if (lchown(folder.c_str(), NobodyUser, NogroupGroup) != 0) throw std::runtime_error("lchown failed");
    }
    return RunInChildProcess([&] {
        if (!BecomeUnprivilegedUser()) return std::string("could not drop privileges");
        return work();
    });
}

bool BecomeUnprivilegedUser()
{
    // The group goes first, since setgid is refused once setuid has given up root.
    return geteuid() != 0 || (setgid(NogroupGroup) == 0 && setuid(NobodyUser) == 0);
}

LockInOtherProcess::LockInOtherProcess(const std::string& path, int operation)
{
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
    child_ = fork();
    if (child_ == 0) {
        close(ready[0]);
        // A copy left open here would keep the loop below waiting after the parent closes its end.
        close(release[1]);
        const int file = open(path.c_str(), O_RDONLY);
        const char locked = file >= 0 && flock(file, operation) == 0 ? 'y' : 'n';
        WriteAll(ready[1], std::string(1, locked));
        close(ready[1]);
        char ignored;
        while (read(release[0], &ignored, 1) > 0) { }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    const std::string answer = ReadAll(ready[0]);
    close(ready[0]);
    if (answer != "y") throw std::runtime_error("the other process could not lock " + path);
}

LockInOtherProcess::~LockInOtherProcess()
{
    // Closing the pipe ends the child's read loop, and waiting for its exit means the lock is gone
    // on return.
    close(release_);
    waitpid(child_, nullptr, 0);
}
