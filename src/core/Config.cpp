#include "core/Config.h"

#include <charconv>

#ifndef VESKO_SERVICE_ORIGIN
#error "VESKO_SERVICE_ORIGIN must be set by the build"
#endif

namespace vesko::core {

namespace {

constexpr std::string_view kServiceOrigin = VESKO_SERVICE_ORIGIN;

// The maker's minisign public key file, Base64-encoded (the secret key never
// enters the repository; README explains how releases are signed).
constexpr std::string_view kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzA5MjEwRUJERjlFMThEMQpSV1RSR0o3ZjZ4Q1NjTUQ0TENaOG1UeFloU0s5"
    "OXNianRsWGhycjdQMkhmcER1QWwvbzBiQm16cAo=";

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
    std::string_view host = kServiceOrigin.substr(kServiceOrigin.find("://") + 3);
    return host.substr(0, host.find('/'));
}

nlohmann::json ConfigRecord::settings_for(std::string_view service_namespace) const
{
    auto it = service_settings.find(std::string(service_namespace));
    if (it == service_settings.end())
        return nullptr;
    return nlohmann::json::parse(it->dump());
}

std::optional<std::span<const unsigned char>> ConfigRecord::asset(std::string_view path) const
{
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
    updater["endpoints"] = {std::string(kServiceOrigin) + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"};
    updater["pubkey"] = std::string(kUpdaterPubkey);
    config.service_settings["updater"] = updater;

    config.package_info = {"Vesko", config.version, "Vesko Labs", "The Vesko AI workspace, as a Mac app",
        "vesko-desktop"};
    config.default_window_icon = generated::default_icon();
    return config;
}

} // namespace vesko::core
