/*
 * Joins a relative name to the current directory, then folds the parts on a stack without asking
 * the file system about them.
 */
#include "full_path.h"

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

std::string CurrentDirectory()
{
    // Given a null buffer, getcwd() allocates one, which free() must release.
    std::unique_ptr<char, decltype(&free)> directory(getcwd(nullptr, 0), &free);
    return directory ? std::string(directory.get()) : std::string("/");
}

}  // namespace

std::string FullPathName(std::string_view path)
{
    std::string joined = !path.empty() && path.front() == '/' ? std::string(path) : CurrentDirectory() + "/" + std::string(path);

    // These views point into `joined`, which must stay unchanged until `full` is built.
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root ".." has nothing to drop: "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }

    std::string full;
    for (const auto part : parts) {
        full += '/';
        full += part;
    }
    // A closing slash is kept: "/a/b/../" gives "/a/", while "/a/.." gives "/".
    if (full.empty() || joined.back() == '/') full += '/';
    return full;
}
