#include "links/ForwardedLaunch.h"

#include "core/Application.h"
#include "core/Windows.h"
#include "links/DeepLink.h"
#include "links/DeepLinkService.h"

namespace vesko::links {

void handle_forwarded_launch(core::AppHandle app, const std::vector<std::string>& arguments, const std::string&)
{
    if (auto* deep_links = dynamic_cast<DeepLinkService*>(app->service("deep-link")))
        deep_links->check_arguments(app, arguments);
    core::show_main_window(app);
    // The raw scan: case-sensitive on purpose, and over every argument, so a
    // link that is not the only argument is still followed.
    for (const std::string& argument : arguments) {
        if (argument.starts_with(kLinkPrefix)) {
            open_deep_link(app, argument);
            break;
        }
    }
}

} // namespace vesko::links
