#pragma once

// Small file helpers shared by the install tests.

#include "support/TestSupport.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace vesko::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline void write_file(const std::filesystem::path& path, const std::string& content, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << content;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

// Every path under `root`, relative to it, to see what an operation left.
inline std::set<std::string> tree(const std::filesystem::path& root)
{
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.insert(std::filesystem::relative(entry.path(), root).string());
    return paths;
}

inline bool is_empty_dir(const std::filesystem::path& dir)
{
    return std::filesystem::is_directory(dir) && std::filesystem::is_empty(dir);
}

} // namespace vesko::test
