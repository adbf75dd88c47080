/*
 * Carries out menu and shortcut commands named by text ids. dispatch checks prefixes first ("go:",
 * then "url:"), then the application-wide table, then the actions that act on main. connect_action
 * ties a menu item's activate signal to dispatch through a heap record that lives as long as the
 * connection. Zoom steps share one ZoomIndex whose mutex orders them.
 */
#include "menu/Actions.h"

#include "core/Application.h"
#include "core/ServiceAddress.h"
#include "core/Windows.h"
#include "menu/Clipboard.h"
#include "menu/Scripts.h"
#include "menu/Zoom.h"
#include "platform/SystemOpener.h"
#include "platform/X11Focus.h"

#include <array>
#include <functional>
#include <utility>

namespace vesko::menu {

namespace {

using core::AppHandle;
using core::Window;

constexpr std::string_view kCheckUpdatesEvent = "vesko://check-updates";
constexpr std::string_view kPaletteEvent = "vesko://palette";

void zoom(AppHandle app, Window& main, ZoomStep step)
{
    // Without a registered ZoomIndex state, the step is dropped.
    auto index = app->state<ZoomIndex>();
    if (!index)
        return;
    // Held until the factor is handed over, so two steps never interleave.
    std::lock_guard lock(index->mutex);
    // The stored index and the view's factor change together under the lock.
    index->value = next_zoom_index(index->value, step);
    webkit_web_view_set_zoom_level(main.web_view(), kZoomTable[index->value]);
}

void copy_link(AppHandle app, Window& main)
{
    std::string address = main.url();
    // An empty address leaves the clipboard untouched.
    if (address.empty())
        return;
    if (auto* clipboard = dynamic_cast<ClipboardService*>(app->service("clipboard-manager")))
        clipboard->write_text(address);
}

void open_in_browser(Window& main)
{
    // Falls back to the usable service address when main reports no address.
    std::string address = main.url();
    platform::open_with_system(address.empty() ? core::usable_service_address() : address);
}

using MainAction = void (*)(AppHandle, Window&);
using AppAction = void (*)(AppHandle);

// Actions that need `main`; without it they do nothing at all.
constexpr std::array<std::pair<std::string_view, MainAction>, 9> kMainActions {{
    {"reload", [](AppHandle, Window& main) { webkit_web_view_reload(main.web_view()); }},
    {"reload:hard", [](AppHandle, Window& main) { core::run_script(main, scripts::kHardReload); }},
    {"devtools", [](AppHandle, Window& main) { core::run_script(main, scripts::kDevtoolsNotice); }},
    {"history:back", [](AppHandle, Window& main) { core::run_script(main, scripts::kBack); }},
    {"history:forward", [](AppHandle, Window& main) { core::run_script(main, scripts::kForward); }},
    {"copy-link", copy_link},
    {"open-in-browser", [](AppHandle, Window& main) { open_in_browser(main); }},
    {"zoom:in", [](AppHandle app, Window& main) { zoom(app, main, ZoomStep::In); }},
    {"zoom:out", [](AppHandle app, Window& main) { zoom(app, main, ZoomStep::Out); }},
}};

// These actions run whether or not main exists; zoom:reset looks main up itself and does nothing
// without it.
constexpr std::array<std::pair<std::string_view, AppAction>, 6> kAppActions {{
    {"open", core::show_main_window},
    {"quit", [](AppHandle app) { app->request_exit(0); }},
    {"palette", palette_action},
    {"new-window", core::new_window},
    {"check-updates",
        [](AppHandle app) { app->events().emit(std::string(kCheckUpdatesEvent), nullptr, core::kMainLabel); }},
    {"zoom:reset", [](AppHandle app) {
         if (Window* main = app->window(core::kMainLabel))
             zoom(app, *main, ZoomStep::Reset);
     }},
}};

} // namespace

void dispatch(AppHandle app, std::string_view id)
{
    // "go:/settings" becomes the usable service address's origin plus "/settings". Main is shown
    // first, and the navigation script runs only if main then exists.
    if (id.size() >= 3 && id.starts_with("go:")) {
        std::string target = core::address_origin(core::usable_service_address()) + std::string(id.substr(3));
        core::show_main_window(app);
        if (Window* main = app->window(core::kMainLabel))
            core::run_script(*main, core::navigate_script(target));
        return;
    }
    // Everything after "url:" goes to the desktop's default handler as written.
    if (id.starts_with("url:")) {
        platform::open_with_system(id.substr(4));
        return;
    }
    // An id found in neither table does nothing.
    for (const auto& [name, action] : kAppActions)
        if (name == id)
            return action(app);
    for (const auto& [name, action] : kMainActions)
        if (name == id) {
            if (Window* main = app->window(core::kMainLabel))
                action(app, *main);
            return;
        }
}

namespace {

// What an entry's signal handler needs; freed with the entry.
struct ActionData {
    AppHandle app;
    std::string id;
};

void on_action(GtkMenuItem*, gpointer data) noexcept
{
    auto* action = static_cast<ActionData*>(data);
    dispatch(action->app, action->id);
}

void free_action(gpointer data, GClosure*) noexcept
{
    delete static_cast<ActionData*>(data);
}

} // namespace

void connect_action(GtkWidget* item, AppHandle app, std::string id)
{
    // GLib calls free_action when this connection is destroyed, so each ActionData is deleted
    // once, together with the item's handler.
    g_signal_connect_data(item, "activate", G_CALLBACK(on_action), new ActionData {app, std::move(id)}, free_action,
        GConnectFlags(0));
}

// Shows main, runs the palette script in it, then emits the palette event; if main still does not
// exist, neither happens.
void palette_action(AppHandle app)
{
    core::show_main_window(app);
    Window* main = app->window(core::kMainLabel);
    if (!main)
        return;
    core::run_script(*main, scripts::kPalette);
    app->events().emit(std::string(kPaletteEvent), nullptr);
}

void toggle_main_window(AppHandle app)
{
    Window* main = app->window(core::kMainLabel);
    if (!main)
        return core::show_main_window(app);
    bool visible = main->is_visible();
    // While our own key grab is active GTK sees a grab-mode focus-out, so the
    // window system's input focus is asked rather than GTK's active flag.
    std::optional<bool> focused = platform::has_input_focus(main->gtk_window());
    // When focus cannot be determined, main is shown rather than hidden.
    if (!focused)
        return core::show_main_window(app);
    // Only a window that is both visible and focused is hidden; any other is brought forward.
    if (visible && *focused)
        main->hide();
    else
        core::show_main_window(app);
}

} // namespace vesko::menu
