/*
 * Builds the compiled-in configuration from values the build must define as macros; compilation
 * stops if any is missing. make_config fills the fixed product fields, parses the version text,
 * and stores per-service settings in one ordered_json object keyed by namespace. settings_for
 * returns one namespace's settings as plain json. asset looks up embedded compressed files by
 * path.
 */
#include "core/Config.h"

#include <charconv>

#if !defined(VESKO_SERVICE_ORIGIN) || !defined(VESKO_SERVICE_HOST) || !defined(VESKO_SERVICE_PORT) \
    || !defined(VESKO_UPDATER_PUBKEY)
#error "VESKO_SERVICE_ORIGIN, VESKO_SERVICE_HOST, VESKO_SERVICE_PORT and VESKO_UPDATER_PUBKEY must be set by the build"
#endif

namespace vesko::core {

namespace {

constexpr std::string_view kServiceOrigin = VESKO_SERVICE_ORIGIN;

// The minisign public key file that updates are checked against, Base64 text
// (the secret key never enters the repository; README explains how releases
// are signed). Checked when the build was configured.
constexpr std::string_view kUpdaterPubkey = VESKO_UPDATER_PUBKEY;

// Reads up to three dot-separated unsigned numbers; "2.5" gives 2, 5, 0. A part that does not
// start with a digit leaves that field at 0 and does not advance p.
SemVer parse_version(std::string_view text)
{
    SemVer version;
    version.text = std::string(text);
    unsigned* parts[] = {&version.major, &version.minor, &version.patch};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (unsigned* part : parts) {
        p = std::from_chars(p, end, *part).ptr;
        if (p < end && *p == '.')
            ++p;
    }
    return version;
}

} // namespace

std::string_view service_origin()
{
    return kServiceOrigin;
}

std::string_view service_host()
{
    return VESKO_SERVICE_HOST;
}

int service_port()
{
    return VESKO_SERVICE_PORT;
}

nlohmann::json ConfigRecord::settings_for(std::string_view service_namespace) const
{
    auto it = service_settings.find(std::string(service_namespace));
    if (it == service_settings.end())
        return nullptr;
    // The dump-and-parse round trip converts ordered_json to json, so the member order is not kept
    // in the copy returned.
    return nlohmann::json::parse(it->dump());
}

std::optional<std::span<const unsigned char>> ConfigRecord::asset(std::string_view path) const
{
    // Linear search with an exact path match, such as "/index.html"; the returned span points into
    // the embedded data.
    for (const auto& entry : generated::assets())
        if (entry.path == path)
            return entry.compressed;
    return std::nullopt;
}

ConfigRecord make_config()
{
    ConfigRecord config;
    config.product_name = "Vesko";
    config.version = parse_version("1.0.0");
    config.identifier = "ai.vesko.desktop";
    config.frontend_dir = "../dist";
    config.capabilities = {"default", "workspace"};
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
        "icons/icon.ico"};

    config.service_settings = nlohmann::ordered_json::object();
    config.service_settings["deep-link"] = {{"desktop", {{"schemes", {"vesko"}}}}};
    nlohmann::ordered_json updater = nlohmann::ordered_json::object();
    updater["active"] = true;
    updater["dialog"] = true;
    // The double-braced names stay in the string literally.
    updater["endpoints"] = {std::string(kServiceOrigin) + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"};
    updater["pubkey"] = std::string(kUpdaterPubkey);
    config.service_settings["updater"] = updater;

    // The package info reuses the same parsed SemVer as the record's own version.
    config.package_info = {"Vesko", config.version, "Vesko Labs", "The Vesko AI workspace, as a Mac app",
        "vesko-desktop"};
    config.default_window_icon = generated::default_icon();
    return config;
}

} // namespace vesko::core
