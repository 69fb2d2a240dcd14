#pragma once

#include "descriptor.h"

#include <sys/types.h>

#include <string>

// The file a save writes before renaming it over its target, in the target's folder, named
// `.NAME.saving-NUMBER` (`.kirven.saving-NUMBER` where that would pass the folder's limit on
// names). It is held with an exclusive flock() from the moment it is made until it is renamed or
// removed, so a later save can tell the files a killed save left from those a running one writes.
struct TemporaryFile {
    Descriptor descriptor;
    std::string name;
};

// A new temporary file in `folder` (a descriptor) for the target named `targetName`, made with
// `mode`. Not open on a failure, errno saying why.
TemporaryFile CreateTemporaryFile(int folder, const std::string& targetName, mode_t mode);

// Removes from `folder` the temporary files of this user's saves that no running save holds:
// those left by a save that was killed.
void RemoveLeftTemporaryFiles(int folder);
