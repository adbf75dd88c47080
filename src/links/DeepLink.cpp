#include "links/DeepLink.h"

#include "core/Application.h"
#include "core/ServiceAddress.h"
#include "core/Windows.h"
#include "links/DeepLinkService.h"

#include <optional>

namespace vesko::links {

namespace {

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
