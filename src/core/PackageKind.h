#pragma once

// Which package format this executable was shipped in. The packaging step
// fixes it when the executable is linked (each package carries its own build
// of the process entry), so the updater knows how to install a release.

#include <string_view>

namespace vesko::core {

enum class PackageKind { None, AppImage, Deb, Rpm };

// "appimage", "deb", "rpm"; "unknown" when the executable was not packaged.
std::string_view installer_name(PackageKind kind);

} // namespace vesko::core
