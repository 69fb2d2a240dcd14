/*
 * Gives each effective user id its own state home inside one shared scratch folder, set up by a
 * global test environment before the first test runs. After a change of user, UseOwnStateHome must
 * be called again to move to that user's folder.
 */
#include "state_home.h"

#include "os/state_folder.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// One folder for the whole program, open to every user as /tmp is, with one folder for each user.
const ScratchFolder& StateHomes()
{
    static const ScratchFolder homes;
    // Runs once, in the first call, while the process is still the user who made the folder; a
    // later unprivileged user could not change its mode.
    [[maybe_unused]] static const bool openToAll = chmod(homes.Path().c_str(), 01777) == 0;
    return homes;
}

class OwnStateHome : public testing::Environment {
public:
    void SetUp() override { UseOwnStateHome(); }
};

[[maybe_unused]] testing::Environment* const registered = testing::AddGlobalTestEnvironment(new OwnStateHome);

}  // namespace

std::string UseOwnStateHome()
{
    const std::string home = StateHomes().File(std::to_string(geteuid()));
    // Fails harmlessly when an earlier call made the folder.
    mkdir(home.c_str(), 0700);
    setenv("XDG_STATE_HOME", home.c_str(), 1);
    return StateFolderPath();
}

std::string StateFolderListing()
{
    std::string listing;
    std::error_code missing;
    // With the error code, a missing folder gives an empty listing instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(StateFolderPath(), missing))
        listing += entry.path().filename().string() + " ";
    return listing;
}
