#pragma once

// What an update endpoint answers: a release manifest in its dynamic form (one
// "url" and "signature") or its static form ("platforms" keyed by platform),
// and where in it the package for this build is found.

#include "core/BoundedJson.h"
#include "core/PackageKind.h"
#include "core/Result.h"
#include "updater/Rfc3339.h"
#include "updater/Version.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::updater {

// The platform this executable runs on, as endpoints and manifests name it.
inline constexpr std::string_view kTargetOs = "linux";
inline constexpr std::string_view kTargetArch = "x86_64";

inline constexpr std::string_view kUrlNotSet = "the `url` field was not set on the updater response";
inline constexpr std::string_view kSignatureNotSet = "the `signature` field was not set on the updater response";

// Far below the general bound because a manifest is read with its members in
// order, and an ordered object finds each key by a linear search: a megabyte
// of keys already costs seconds, 64 MiB would hold a worker for hours. A real
// manifest is a few kilobytes.
inline constexpr core::JsonLimits kManifestLimits {std::size_t(256) << 10, core::kJsonLimits.max_depth};

struct PlatformEntry {
    std::string url;
    std::string signature;
};

struct UpdateManifest {
    Version version;
    std::optional<std::string> notes;
    std::optional<Timestamp> pub_date;
    std::optional<std::map<std::string, PlatformEntry>> platforms;  // static form
    std::optional<std::string> url;        // dynamic form
    std::optional<std::string> signature;  // dynamic form
    nlohmann::ordered_json raw;            // the whole object as it came
};

// Reads an endpoint's answer; the error is the text a page receives.
[[nodiscard]] Result<UpdateManifest> read_manifest(const nlohmann::ordered_json& value);

// The keys a static manifest is searched under: the caller's target alone, or
// "linux-x86_64-<installer>" (when the build has a package kind) and then
// "linux-x86_64".
std::vector<std::string> platform_keys(const std::optional<std::string>& target, core::PackageKind kind);

// The package's address and signature: the top-level ones of a dynamic
// manifest, or the first of `keys` present in "platforms". A caller-given
// target fails with the single-platform text, otherwise with the text listing
// every key tried.
[[nodiscard]] Result<PlatformEntry> locate_release(const UpdateManifest& manifest, std::span<const std::string> keys,
    bool target_given);

} // namespace vesko::updater
