#pragma once

// The updater's settings: the "updater" entry of the service settings, read
// once when the service starts.

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vesko::updater {

inline constexpr std::string_view kInsecureEndpoint
    = "The configured updater endpoint must use a secure protocol like `https`.";

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // templates, tried in order
    std::string pubkey;                  // Base64 of a minisign public-key file
    bool insecure_transport = false;
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
};

// Reads the entry (JSON null reads as no settings at all). Each switch is
// accepted in camel case and in kebab case. An endpoint that is not https
// without the insecure switch fails with kInsecureEndpoint.
[[nodiscard]] Result<UpdaterSettings> read_settings(const nlohmann::json& entry);

} // namespace vesko::updater
