#include "updater/Settings.h"

#include "updater/Endpoint.h"

#include <glib.h>

#include <array>

namespace vesko::updater {

namespace {

using nlohmann::json;

struct Switch {
    std::string_view camel;
    std::string_view kebab;
    bool UpdaterSettings::*field;
};

constexpr std::array<Switch, 3> kSwitches {{
    {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
        &UpdaterSettings::insecure_transport},
    {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs", &UpdaterSettings::accept_invalid_certs},
    {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
        &UpdaterSettings::accept_invalid_hostnames},
}};

// Either spelling switches it on; a value that is not a boolean is refused
// rather than read as true or false.
Result<bool> read_switch(const json& entry, const Switch& sw)
{
    bool on = false;
    for (std::string_view key : {sw.camel, sw.kebab}) {
        const auto it = entry.find(key);
        if (it == entry.end())
            continue;
        if (!it->is_boolean())
            return make_error("invalid type for `" + std::string(key) + "`: expected a boolean");
        on = on || it->get<bool>();
    }
    return on;
}

// The scheme of an endpoint template as configured. Raw braces may keep the
// URL parser from accepting the whole template; the scheme in front of them
// is what matters here.
Result<std::string> template_scheme(const std::string& endpoint)
{
    auto scheme = url_scheme(endpoint);
    if (scheme)
        return scheme;
    g_autofree char* prefix = g_uri_parse_scheme(endpoint.c_str());
    if (prefix == nullptr)
        return make_error("invalid updater endpoint `" + endpoint + "`: " + scheme.error().message);
    std::string lowered(prefix);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

} // namespace

Result<UpdaterSettings> read_settings(const nlohmann::json& entry)
{
    UpdaterSettings settings;
    if (entry.is_null())
        return settings;
    if (!entry.is_object())
        return make_error("invalid type for the updater settings: expected an object");

    for (const Switch& sw : kSwitches) {
        auto on = read_switch(entry, sw);
        if (!on)
            return tl::unexpected(on.error());
        settings.*sw.field = *on;
    }

    if (const auto it = entry.find("pubkey"); it != entry.end()) {
        if (!it->is_string())
            return make_error("invalid type for `pubkey`: expected a string");
        settings.pubkey = it->get<std::string>();
    }

    if (const auto it = entry.find("endpoints"); it != entry.end()) {
        if (!it->is_array())
            return make_error("invalid type for `endpoints`: expected an array of strings");
        for (const json& item : *it) {
            if (!item.is_string())
                return make_error("invalid type for `endpoints`: expected an array of strings");
            const auto& endpoint = item.get_ref<const std::string&>();
            auto scheme = template_scheme(endpoint);
            if (!scheme)
                return tl::unexpected(scheme.error());
            // Releases are only trusted through their signatures, but an
            // endpoint in clear text would still let anyone on the path see
            // and withhold updates, so it takes an explicit switch.
            if (*scheme != "https" && !settings.insecure_transport)
                return make_error(std::string(kInsecureEndpoint));
            settings.endpoints.push_back(endpoint);
        }
    }
    return settings;
}

} // namespace vesko::updater
