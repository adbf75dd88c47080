#include "app/Assembly.h"

#include "bridge/Args.h"
#include "bridge/Bridge.h"
#include "bridge/commands/CoreCommands.h"
#include "core/Windows.h"
#include "menu/Clipboard.h"
#include "menu/GlobalShortcuts.h"
#include "menu/MenuBar.h"
#include "menu/Tray.h"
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
    // The eight services in registration order; their hooks run, and see
    // events, in it. Plain services hold a namespace whose behaviour is yet
    // to come.
    app->add_service(std::make_unique<core::Service>("single-instance"));
    app->add_service(std::make_unique<window_state::WindowStateService>());
    app->add_service(std::make_unique<core::Service>("deep-link"));
    app->add_service(std::make_unique<core::Service>("notification"));
    app->add_service(std::make_unique<menu::ClipboardService>());
    app->add_service(std::make_unique<core::Service>("opener"));
    app->add_service(std::make_unique<core::Service>("updater"));
    app->add_service(std::make_unique<menu::GlobalShortcutService>(menu::shortcut_handler));
    app->set_program_commands({
        {"set_unread", set_unread},
    });
    app->set_setup(setup);
    return app;
}

Result<void> setup(core::Application& app)
{
    app.manage(std::make_shared<menu::ZoomIndex>());
    menu::install_application_menu(app);
    if (auto tray = menu::build_tray_icon(app); !tray)
        return tray;
    // A shortcut another program holds is skipped; set-up goes on.
    menu::register_global_shortcuts(app);
    // The deep-link subscription comes here, before the main window.
    core::show_main_window(app.handle());
    return {};
}

} // namespace vesko::app
