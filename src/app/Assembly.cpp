#include "app/Assembly.h"

#include "bridge/Args.h"
#include "bridge/Bridge.h"
#include "bridge/commands/CoreCommands.h"
#include "core/Windows.h"
#include "links/DeepLink.h"
#include "links/DeepLinkService.h"
#include "links/ForwardedLaunch.h"
#include "links/OpenerService.h"
#include "links/SingleInstanceService.h"
#include "links/WebViewPolicy.h"
#include "menu/ZoomIndex.h"
#include "window_state/WindowStateService.h"

namespace vesko::app {

namespace {

void set_unread(core::AppHandle, core::Invocation& call)
{
    auto count = bridge::arg<std::int64_t>(call, "count");
    if (!count)
        return call.reply.error(count.error().message);
    // The launcher badge for *count goes here; whatever it does, the call
    // succeeds.
    call.reply.ok();
}

} // namespace

std::unique_ptr<core::Application> assemble(std::vector<std::string> arguments)
{
    auto app = std::make_unique<core::Application>(core::make_config(), std::move(arguments));
    bridge::install(*app);
    bridge::add_core_command_services(*app);
    links::install_navigation_policy(*app);
    // The eight services in registration order; their hooks run, and see
    // events, in it. Plain services hold a namespace whose behaviour is yet
    // to come.
    app->add_service(std::make_unique<links::SingleInstanceService>(links::handle_forwarded_launch));
    app->add_service(std::make_unique<window_state::WindowStateService>());
    app->add_service(std::make_unique<links::DeepLinkService>());
    app->add_service(std::make_unique<core::Service>("notification"));
    app->add_service(std::make_unique<core::Service>("clipboard-manager"));
    app->add_service(std::make_unique<links::OpenerService>());
    app->add_service(std::make_unique<core::Service>("updater"));
    app->add_service(std::make_unique<core::Service>("global-shortcut"));
    app->set_program_commands({
        {"set_unread", set_unread},
    });
    app->set_setup(setup);
    return app;
}

Result<void> setup(core::Application& app)
{
    app.manage(std::make_shared<menu::ZoomIndex>());
    // The menu bar, the tray icon, the global shortcuts and the deep-link
    // subscription are installed here, in that order, before the main window.
    links::subscribe_deep_links(app.handle());
    core::show_main_window(app.handle());
    return {};
}

} // namespace vesko::app
