#pragma once

#include <functional>
#include <string>

// Runs `work` in a forked child and returns the text it produced. Used where a test needs a
// process of its own: a file-size limit, a user without privileges.
std::string RunInChildProcess(const std::function<std::string()>& work);

// Runs `work` in a child process as the unprivileged user "nobody" (when the tests run as
// root, as CI does, the folder is handed to that user first, since root ignores permissions).
std::string RunAsUnprivilegedUser(const std::string& folder, const std::function<std::string()>& work);

// Makes this whole process the unprivileged user "nobody" when it runs as root, as CI does:
// root ignores permissions. For a test program whose cases need permissions to hold, called
// before anything else. False when the privileges could not be dropped.
bool BecomeUnprivilegedUser();

// Another process holding a flock() lock on a file for as long as this object lives.
class LockInOtherProcess {
public:
    LockInOtherProcess(const std::string& path, int operation);
    ~LockInOtherProcess();
    LockInOtherProcess(const LockInOtherProcess&) = delete;
    LockInOtherProcess& operator=(const LockInOtherProcess&) = delete;

private:
    int child_;
    int release_;
};
