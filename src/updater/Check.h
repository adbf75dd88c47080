#pragma once

// The update check: ask the configured endpoints, in order, whether a newer
// release exists for this build, and describe it. Blocks on the network; the
// service runs it on a worker.

#include "bridge/Resources.h"
#include "core/PackageKind.h"
#include "core/Result.h"
#include "updater/HeaderList.h"
#include "updater/Http.h"
#include "updater/Rfc3339.h"
#include "updater/Settings.h"
#include "updater/Version.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesko::updater {

inline constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kFailedToFormatDate = "Failed to format date";

// What the build and the start of the process fix for every check.
struct BuildInfo {
    Version current_version;
    core::PackageKind kind = core::PackageKind::None;
    // `APPIMAGE` as it was when the program started.
    std::optional<std::filesystem::path> appimage;
};

// The page's arguments of one check, already checked.
struct CheckRequest {
    HeaderList headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    std::optional<std::string> target;
    bool allow_downgrades = false;
};

// A release a check found, kept in the calling web view's resource table for
// the download.
struct PendingUpdate : bridge::Resource {
    Version current_version;
    Version version;
    std::optional<Timestamp> date;
    std::optional<std::string> notes;
    std::string target;
    std::string download_url;
    std::string signature;
    nlohmann::ordered_json raw_manifest;
    HeaderList headers;  // the page's, without the Accept the check added
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    std::filesystem::path file_to_replace;
};

// The HTTP client settings every update request shares.
HttpOptions http_options(const UpdaterSettings& settings, std::optional<std::chrono::milliseconds> timeout,
    const std::optional<std::string>& proxy);

// Nothing when no update is due; the error is the text the page receives.
[[nodiscard]] Result<std::optional<PendingUpdate>> check_for_update(const UpdaterSettings& settings,
    const BuildInfo& build, const CheckRequest& request);

// The page's description of the release, without its "rid" yet (the members
// keep their order); fails only when the date cannot be written.
[[nodiscard]] Result<nlohmann::ordered_json> describe_update(const PendingUpdate& update);

} // namespace vesko::updater
