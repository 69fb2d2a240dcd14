#pragma once

#include <optional>
#include <string>

// A file held with an exclusive flock() lock for as long as this object lives, so another
// process can tell that it is in use: the kernel lets the lock go when the process ends, however
// it ends. Failures are thrown as std::system_error.
class HeldFile {
public:
    // A new file in `folder` named `prefix` and random letters, for its user alone (0600).
    static HeldFile Create(const std::string& folder, const std::string& prefix);
    // The file at `path`, open for reading and writing; nullopt where another process holds it
    // or it is gone.
    static std::optional<HeldFile> TryHold(const std::string& path);

    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    ~HeldFile();

    int Descriptor() const { return descriptor_; }
    const std::string& Path() const { return path_; }
    // Follows the file to its new name.
    void Renamed(std::string path) { path_ = std::move(path); }
    std::string ReadAll() const;

private:
    HeldFile(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) { }

    int descriptor_;
    std::string path_;
};
