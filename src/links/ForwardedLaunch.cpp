/*
 * Handles a launch forwarded to the running instance, using the arguments only and ignoring the
 * working directory.
 */
#include "links/ForwardedLaunch.h"

#include "core/Application.h"
#include "core/Windows.h"
#include "links/DeepLink.h"
#include "links/DeepLinkService.h"

namespace vesko::links {

void handle_forwarded_launch(core::AppHandle app, const std::vector<std::string>& arguments, const std::string&)
{
    // A null or differently typed "deep-link" service yields null here, and the argument check is
    // then skipped.
    if (auto* deep_links = dynamic_cast<DeepLinkService*>(app->service("deep-link")))
        deep_links->check_arguments(app, arguments);
    core::show_main_window(app);
    if (auto link = first_link_argument(arguments))
        open_deep_link(app, *link);
}

} // namespace vesko::links
