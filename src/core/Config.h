#pragma once

// The compiled-in configuration record. It is built once at start-up and never
// changes; nothing in it reads the environment or the file system.

#include "core/GeneratedAssets.h"
#include "core/PackageKind.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::core {

// The maker's service origin, fixed at build time and normalised when the
// build was configured: "https://" + lower-case host, then ":" + port only
// when the port is not 443.
std::string_view service_origin();
// The service origin's host, e.g. "app.vesko.ai".
std::string_view service_host();
// The service origin's port: 443 unless the origin names another.
int service_port();

struct SemVer {
    unsigned major = 0, minor = 0, patch = 0;
    std::string text;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string build_package_name;
};

struct ConfigRecord {
    std::string product_name;
    SemVer version;
    std::string identifier;
    std::string frontend_dir;
    std::vector<std::string> capabilities;
    std::optional<std::string> content_security_policy;
    std::vector<std::string> bundle_icons;
    nlohmann::ordered_json service_settings;
    PackageInfo package_info;
    generated::RgbaImage default_window_icon;
    // Set by the process entry of a packaged executable; None otherwise.
    PackageKind package_kind = PackageKind::None;

    // Settings of one service namespace, or JSON null when there are none.
    nlohmann::json settings_for(std::string_view service_namespace) const;
    // Compressed bytes of an embedded file, or nothing.
    std::optional<std::span<const unsigned char>> asset(std::string_view path) const;
};

// Builds the record; cannot fail with the compiled-in values.
ConfigRecord make_config();

} // namespace vesko::core
