#pragma once

// Putting a new AppImage where the running one lies. The new file is made
// complete (written, or extracted from a gzip-compressed tar archive, and
// given the old permission bits) in a private directory on the AppImage's own
// device first; only then does it take the old file's place, by one rename,
// so that a crash at any moment leaves either the old or the new AppImage at
// the path, never none and never a part of one.

#include "core/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace vesko::updater {

// The largest AppImage taken from an archive; a bigger entry is refused
// before anything is unpacked rather than filling the disk.
inline constexpr std::uint64_t kMaxArchivedAppImage = std::uint64_t {4} << 30;
inline constexpr std::string_view kArchivedAppImageTooLarge = "the AppImage in the archive is larger than 4 GiB";

// Name of the old AppImage inside the private directory while the new one
// moves in.
inline constexpr std::string_view kBackupName = "current_app.AppImage";

// Replaces `file_to_replace` with `bytes` (an AppImage, or a gzip-compressed
// tar archive whose first regular entry with the extension "AppImage" is
// one). The private directory is made in the first of `temp_locations` that
// lies on the file's device.
[[nodiscard]] Result<void> replace_appimage(std::span<const std::uint8_t> bytes,
    const std::filesystem::path& file_to_replace, const std::vector<std::filesystem::path>& temp_locations);

// Whether an archive entry's path names an AppImage: the extension of its
// last component is exactly "AppImage" (".AppImage" alone is a hidden name
// without an extension).
bool has_appimage_extension(std::string_view path);

} // namespace vesko::updater
