/*
 * Builds the application object and wires every part into it before it starts: the configuration
 * with its package kind, the bridge and its core services, the navigation policy, the offline-page
 * web-view hook, the eight services and the program's one command. assemble() only registers
 * things; setup() is handed to the application as its set-up step and creates the visible parts:
 * the menu bar, tray, global shortcuts, deep-link subscription and main window.
 */
#include "app/Assembly.h"

#include "bridge/Bridge.h"
#include "bridge/commands/CoreCommands.h"
#include "core/OfflinePage.h"
#include "core/Windows.h"
#include "links/DeepLink.h"
#include "links/DeepLinkService.h"
#include "links/ForwardedLaunch.h"
#include "links/OpenerService.h"
#include "links/SingleInstanceService.h"
#include "links/WebViewPolicy.h"
#include "menu/Clipboard.h"
#include "menu/GlobalShortcuts.h"
#include "menu/MenuBar.h"
#include "menu/Tray.h"
#include "menu/ZoomIndex.h"
#include "notify/NotificationService.h"
#include "notify/SetUnread.h"
#include "updater/UpdaterService.h"
#include "window_state/WindowStateService.h"

namespace vesko::app {

std::unique_ptr<core::Application> assemble(std::vector<std::string> arguments, core::PackageKind package_kind)
{
    auto config = core::make_config();
    config.package_kind = package_kind;
    auto app = std::make_unique<core::Application>(std::move(config), std::move(arguments));
    // The bridge goes first because its header requires install() before any service is added, and
    // install() creates the invoke key.
    bridge::install(*app);
    bridge::add_core_command_services(*app);
    links::install_navigation_policy(*app);
    // Captures a pointer to the configuration the application owns, so the hook is valid only
    // while `app` lives.
    app->add_webview_hook([config = &app->config()](core::Window& window) { core::install_offline_page(window, *config); });
    // The eight services in registration order; their hooks run, and see
    // events, in it.
    app->add_service(std::make_unique<links::SingleInstanceService>(links::handle_forwarded_launch));
    app->add_service(std::make_unique<window_state::WindowStateService>());
    app->add_service(std::make_unique<links::DeepLinkService>());
    app->add_service(std::make_unique<notify::NotificationService>());
    app->add_service(std::make_unique<menu::ClipboardService>());
    app->add_service(std::make_unique<links::OpenerService>());
    app->add_service(std::make_unique<updater::UpdaterService>());
    app->add_service(std::make_unique<menu::GlobalShortcutService>(menu::shortcut_handler));
    app->set_program_commands({
        {"set_unread", notify::set_unread},
    });
    app->set_setup(setup);
    return app;
}

Result<void> setup(core::Application& app)
{
    app.manage(std::make_shared<menu::ZoomIndex>());
    menu::install_application_menu(app);
    // A tray failure ends set-up here and its error is returned, so the shortcuts, the deep-link
    // subscription and the main window are never set up.
    if (auto tray = menu::build_tray_icon(app); !tray)
        return tray;
    // A shortcut another program holds is skipped; set-up goes on.
    menu::register_global_shortcuts(app);
    links::subscribe_deep_links(app.handle());
    core::show_main_window(app.handle());
    return {};
}

} // namespace vesko::app
