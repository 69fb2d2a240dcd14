#pragma once

#include "descriptor.h"

#include <sys/stat.h>

#include <string>

// The file a save writes, found as the kernel finds it for an ordinary open by this user: the
// kernel follows any links, with its protections (fs.protected_symlinks), and the file is then
// named by its real folder, open here, and its name in that folder, through which a new file is
// made and renamed. No link is read by hand.
struct SaveTarget {
    Descriptor folder;  // O_PATH
    std::string name;
    // The former file, open for writing, and for reading where it may be read; not open where
    // the name is new.
    Descriptor file;
    bool readable = false;
    struct stat status { };
    std::string fullPath;  // where the kernel found the former file

    bool Exists() const { return file.IsOpen(); }
};

// Throws std::system_error where the file may not be written, is not a regular file, or its
// folder is missing. A link to a missing file makes that file, empty, as an open would.
SaveTarget FindSaveTarget(const std::string& path);
