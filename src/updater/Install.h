#pragma once

// Putting a verified release in place, by the package format this build was
// shipped in: a Debian or RPM package goes to the system's package manager
// with elevated rights, an AppImage replaces the AppImage file.

#include "core/PackageKind.h"
#include "core/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace vesko::updater {

inline constexpr std::string_view kInvalidBinaryFormat = "invalid updater binary format";
inline constexpr std::string_view kNoTemporaryDirectory = "failed to create temporary directory";
inline constexpr std::string_view kPackageInstallFailed = "Failed to install package";
inline constexpr std::string_view kNotInArchive = "binary for the current target not found in the archive";
inline constexpr std::string_view kNotSameMount = "temp directory is not on the same mount point as the AppImage";

struct InstallTarget {
    core::PackageKind kind = core::PackageKind::None;
    std::filesystem::path file_to_replace;  // the AppImage
    std::vector<std::filesystem::path> temp_locations;
};

// The system temporary directory, the user's cache directory (XDG_CACHE_HOME
// when absolute, else ~/.cache) and the directory holding `file_to_replace`,
// in the order both install paths try them.
std::vector<std::filesystem::path> temp_locations(const std::filesystem::path& file_to_replace);

[[nodiscard]] Result<void> install_package(std::span<const std::uint8_t> bytes, const InstallTarget& target);

} // namespace vesko::updater
