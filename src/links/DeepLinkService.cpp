/*
 * Holds the configured deep-link schemes and the last recognised link under one mutex, so
 * schemes() and current_link() may be read from any thread. init fills the schemes from settings
 * and then checks the process's own arguments; check_arguments, run again for forwarded launches,
 * records a link of a known scheme and emits kNewLinkEvent.
 */
#include "links/DeepLinkService.h"

#include "core/Application.h"

#include <glib.h>

#include <algorithm>

namespace vesko::links {

DeepLinkService::DeepLinkService() : core::Service("deep-link") { }

Result<void> DeepLinkService::init(core::AppHandle app, const nlohmann::json& settings)
{
    std::vector<std::string> schemes;
    // Missing or malformed settings leave the list empty, so no link is recognised, yet init still
    // succeeds.
    if (settings.is_object() && settings.contains("desktop") && settings["desktop"].is_object()) {
        const nlohmann::json configured = settings["desktop"].value("schemes", nlohmann::json());
        // Example: "schemes": "Vesko" and ["vesko", 3] both yield just "vesko"; non-string entries
        // are dropped and duplicates kept.
        if (configured.is_string())
            schemes.push_back(configured.get<std::string>());
        else if (configured.is_array())
            for (const auto& scheme : configured)
                if (scheme.is_string())
                    schemes.push_back(scheme.get<std::string>());
    }
    // URL schemes compare without regard to case; parsed ones come lowered.
    for (auto& scheme : schemes) {
        g_autofree char* lowered = g_ascii_strdown(scheme.c_str(), -1);
        scheme = lowered;
    }
    {
        // The schemes are stored before check_arguments runs below, so the first launch's link is
        // matched against them.
        std::lock_guard lock(m_mutex);
        m_schemes = std::move(schemes);
    }
    // Nothing listens yet: the link of the very first launch is recorded,
    // and the window opens on the service address as usual.
    check_arguments(app, app->arguments());
    return {};
}

bool DeepLinkService::check_arguments(core::AppHandle app, const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
        return false;
    auto serialised = parse_link(arguments[1]);
    if (!serialised)
        return false;
    const std::string scheme = serialised->substr(0, serialised->find(':'));  // lower case
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_schemes.begin(), m_schemes.end(), scheme) == m_schemes.end())
            return false;
        // Recorded before the announcement, so a listener asking current_link() sees the new link.
        m_current = *serialised;
    }
    // The lock is released by now, so a listener may call schemes() or current_link() without
    // blocking on the non-recursive mutex.
    app->events().emit(std::string(kNewLinkEvent), nlohmann::json::array({*serialised}));
    return true;
}

std::vector<std::string> DeepLinkService::schemes() const
{
    std::lock_guard lock(m_mutex);
    return m_schemes;
}

std::optional<std::string> DeepLinkService::current_link() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

} // namespace vesko::links
