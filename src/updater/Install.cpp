#include "updater/Install.h"

#include "platform/PrivilegedInstall.h"
#include "updater/AppImageReplace.h"
#include "updater/PrivateDir.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace vesko::updater {

namespace fs = std::filesystem;

namespace {

// A system package and how the package manager installs it. A package is
// accepted only when it is longer than `shorter_refused` and begins with
// `magic`, so a release of the wrong format never reaches a program that
// runs as root.
struct SystemPackage {
    core::PackageKind kind;
    std::string_view magic;
    std::size_t shorter_refused;
    const char* command;
    const char* option;
    std::string_view extension;
};

constexpr std::array kSystemPackages {
    SystemPackage {core::PackageKind::Deb, std::string_view("!<arch>\ndebian-binary", 21), 20, "dpkg", "-i", "deb"},
    SystemPackage {core::PackageKind::Rpm, std::string_view("\xED\xAB\xEE\xDB", 4), 96, "rpm", "-U", "rpm"},
};

bool has_magic(std::span<const std::uint8_t> bytes, const SystemPackage& package)
{
    if (bytes.size() <= package.shorter_refused || bytes.size() < package.magic.size())
        return false;
    for (std::size_t i = 0; i < package.magic.size(); ++i)
        if (bytes[i] != static_cast<std::uint8_t>(package.magic[i]))
            return false;
    return true;
}

Result<void> install_system_package(std::span<const std::uint8_t> bytes, const SystemPackage& package,
    const std::vector<fs::path>& temp_locations)
{
    const std::string prefix = "vesko_" + std::string(package.extension) + "_update";
    const std::string name = "package." + std::string(package.extension);
    for (const fs::path& location : temp_locations) {
        // Installs killed before they could clean up left their packages.
        PrivateDir::remove_abandoned(location, prefix);
        auto dir = PrivateDir::create(location, prefix);
        if (!dir)
            continue;
        const fs::path file = dir->path() / name;
        auto created = NewFile::create(file);
        if (!created || !created->write(bytes) || !created->commit())
            continue;
        // `dir` goes, with the package in it, once the package manager is done.
        return platform::run_privileged_install(package.command, package.option, file);
    }
    return make_error(std::string(kNoTemporaryDirectory));
}

std::optional<std::string> getenv_text(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<fs::path> home_directory()
{
    if (auto home = getenv_text("HOME"); home && !home->empty())
        return fs::path(*home);
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return fs::path(found->pw_dir);
    return std::nullopt;
}

} // namespace

std::vector<fs::path> temp_locations(const fs::path& file_to_replace)
{
    std::vector<fs::path> locations;
    auto tmpdir = getenv_text("TMPDIR");
    locations.emplace_back(tmpdir && !tmpdir->empty() ? *tmpdir : "/tmp");
    // A relative XDG_CACHE_HOME is invalid by the base-directory rules and
    // would depend on the working directory.
    if (auto cache = getenv_text("XDG_CACHE_HOME"); cache && cache->starts_with('/'))
        locations.emplace_back(*cache);
    else if (auto home = home_directory())
        locations.push_back(*home / ".cache");
    locations.push_back(file_to_replace.has_parent_path() ? file_to_replace.parent_path() : fs::path("."));
    return locations;
}

Result<void> install_package(std::span<const std::uint8_t> bytes, const InstallTarget& target)
{
    for (const SystemPackage& package : kSystemPackages) {
        if (package.kind != target.kind)
            continue;
        if (!has_magic(bytes, package))
            return make_error(std::string(kInvalidBinaryFormat));
        return install_system_package(bytes, package, target.temp_locations);
    }
    return replace_appimage(bytes, target.file_to_replace, target.temp_locations);
}

} // namespace vesko::updater
