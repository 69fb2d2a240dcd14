#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A new, empty folder for one test, removed with everything in it afterwards; in the system's
// temporary folder unless another is named.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(std::string_view name) const { return (path_ / name).string(); }

    // The names in the folder, to prove no temporary file was left behind.
    std::string Listing() const;

private:
    std::filesystem::path path_;
};

void WriteBytes(const std::string& path, std::string_view bytes);
std::string ReadBytes(const std::string& path);
