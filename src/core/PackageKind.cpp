/*
 * Maps a package kind to its installer name by a linear search of a fixed three-entry table,
 * falling back to "unknown".
 */
#include "core/PackageKind.h"

#include <array>
#include <utility>

namespace vesko::core {

namespace {

constexpr std::array<std::pair<PackageKind, std::string_view>, 3> kInstallerNames {{
    {PackageKind::AppImage, "appimage"},
    {PackageKind::Deb, "deb"},
    {PackageKind::Rpm, "rpm"},
}};

} // namespace

std::string_view installer_name(PackageKind kind)
{
    // PackageKind::None has no entry, so it falls through to the "unknown" return.
    for (auto [known, name] : kInstallerNames)
        if (known == kind)
            return name;
    return "unknown";
}

} // namespace vesko::core
