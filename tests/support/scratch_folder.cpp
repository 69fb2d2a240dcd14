/*
 * Makes a uniquely named folder for a test and deletes it in the destructor, with helpers that
 * write and read whole files as raw bytes.
 */
#include "scratch_folder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

ScratchFolder::ScratchFolder(const std::filesystem::path& parent)
{
    std::string pattern = (parent / "kirven-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // A test may have taken away the owner's rights, without which the contents could not be
    // removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Listing() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    // directory_iterator has no set order; sorted, files b and a give "a b ".
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto& name : names) listing += name + " ";
    return listing;
}

void WriteBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
