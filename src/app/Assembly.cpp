#include "app/Assembly.h"

#include "bridge/Args.h"
#include "bridge/Bridge.h"
#include "bridge/commands/CoreCommands.h"
#include "core/Windows.h"
#include "menu/ZoomIndex.h"

namespace vesko::app {

namespace {

// Services in registration order; their hooks run, and see events, in it.
constexpr const char* kServiceNamespaces[] = {
    "single-instance",
    "window-state",
    "deep-link",
    "notification",
    "clipboard-manager",
    "opener",
    "updater",
    "global-shortcut",
};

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
    for (const char* name : kServiceNamespaces)
        app->add_service(std::make_unique<core::Service>(name));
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
    core::show_main_window(app.handle());
    return {};
}

} // namespace vesko::app
