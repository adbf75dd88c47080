#include "links/DeepLink.h"

#include "core/Application.h"
#include "core/ServiceAddress.h"
#include "core/Windows.h"
#include "links/DeepLinkService.h"

#include <optional>

namespace vesko::links {

namespace {

std::string_view strip_all(std::string_view text, std::string_view prefix)
{
    while (text.starts_with(prefix))
        text.remove_prefix(prefix.size());
    return text;
}

// The announcement's payload as the routine takes it: an array of URL texts,
// of which the first is followed. Anything else is not an announcement.
std::optional<std::string> first_announced_url(const nlohmann::json& payload)
{
    if (!payload.is_array() || payload.empty())
        return std::nullopt;
    for (const auto& entry : payload)
        if (!entry.is_string() || !parse_link(entry.get<std::string>()))
            return std::nullopt;
    return parse_link(payload.front().get<std::string>());
}

} // namespace

std::string deep_link_target(std::string_view link, std::string_view service_address)
{
    std::string_view path = strip_all(strip_all(strip_all(link, kLinkPrefix), "open"), "/");
    if (path.empty())
        return std::string(service_address);
    return core::address_origin(service_address) + "/" + std::string(path);
}

void open_deep_link(core::AppHandle app, std::string_view link)
{
    const std::string target = deep_link_target(link, core::usable_service_address());
    core::show_main_window(app);
    // The target goes into the page as a JSON string literal, so quotes,
    // backslashes and line separators in a link cannot break out of it.
    if (core::Window* main = app->window(core::kMainLabel))
        core::run_script(*main, core::navigate_script(target));
}

void subscribe_deep_links(core::AppHandle app)
{
    app->events().listen(std::string(kNewLinkEvent), std::nullopt, [app](const core::AppEvent& event) {
        if (auto url = first_announced_url(event.payload))
            open_deep_link(app, *url);
    });
}

} // namespace vesko::links
