/*
 * Commands for the "window" and "webview" namespaces, which read GTK, GDK and WebKit state and
 * reply with JSON. Most entries are built by query, which finds the target window (the "label"
 * argument, or else the calling window) and replies with what a reader lambda returns. Monitor
 * answers combine core::monitors() with GDK's monitor lookups. Both tables are static and are
 * handed to a TableService, which keeps a reference to its table.
 */
#include "bridge/Args.h"
#include "bridge/commands/CoreCommands.h"

#include <functional>

namespace vesko::bridge {

namespace {

using core::AppHandle;
using core::Invocation;
using core::Window;
using nlohmann::json;

json to_json(core::Size size)
{
    return {{"width", size.width}, {"height", size.height}};
}

json to_json(core::Position position)
{
    return {{"x", position.x}, {"y", position.y}};
}

json to_json(const core::Monitor& monitor)
{
    return {{"name", monitor.name}, {"position", to_json(monitor.position)}, {"size", to_json(monitor.size)},
        {"scaleFactor", monitor.scale_factor}};
}

// An absent monitor is sent as JSON null.
json to_json(const std::optional<core::Monitor>& monitor)
{
    return monitor ? to_json(*monitor) : json();
}

// Uses half-open bounds: a monitor at x=1920 that is 1920 wide holds x from 1920 to 3839, so 3840
// falls on the next monitor.
bool contains(const core::Monitor& monitor, core::Position point)
{
    return point.x >= monitor.position.x && point.x < monitor.position.x + int(monitor.size.width)
        && point.y >= monitor.position.y && point.y < monitor.position.y + int(monitor.size.height);
}

// Returns the first match in core::monitors() order, or nothing when the point lies in a gap
// between monitors.
std::optional<core::Monitor> monitor_at(core::Position point)
{
    for (const auto& monitor : core::monitors())
        if (contains(monitor, point))
            return monitor;
    return std::nullopt;
}

// The window a command names with "label", or the calling window.
Result<Window*> target_window(AppHandle app, const Invocation& call)
{
    // A "label" of the wrong type fails before any lookup; an unknown label fails with "window not
    // found".
    auto label = optional_arg<std::string>(call, "label");
    if (!label)
        return tl::unexpected(label.error());
    std::string name = label->value_or(call.window_label);
    if (Window* window = app->window(name))
        return window;
    return make_error("window not found");
}

// A command that reads one value from the target window.
core::Command query(std::string name, std::function<json(Window&)> read)
{
    // Every query command shares this lookup and its error reply, so a reader only ever sees a
    // window that exists.
    return {std::move(name), [read = std::move(read)](AppHandle app, Invocation& call) {
                auto window = target_window(app, call);
                if (!window)
                    return call.reply.error(window.error().message);
                call.reply.ok(read(**window));
            }};
}

// Size or position that cannot be read is reported as null, not as an error reply.
json or_null(const Result<core::Size>& value)
{
    return value ? to_json(*value) : json();
}

json or_null(const Result<core::Position>& value)
{
    return value ? to_json(*value) : json();
}

// The description of one of the display's monitors.
std::optional<core::Monitor> describe(GdkMonitor* wanted)
{
    GdkDisplay* display = gdk_display_get_default();
    // Finds the GDK index of the wanted monitor and returns the core::monitors() entry at that
    // same index; a missing display or monitor gives nothing.
    for (int i = 0; display && wanted && i < gdk_display_get_n_monitors(display); ++i)
        if (gdk_display_get_monitor(display, i) == wanted)
            return core::monitors().at(size_t(i));
    return std::nullopt;
}

std::optional<core::Monitor> current_monitor(Window& window)
{
    // A window that has no GdkWindow yet reports no current monitor.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
    GdkDisplay* display = gdk_display_get_default();
    return gdk && display ? describe(gdk_display_get_monitor_at_window(display, gdk)) : std::nullopt;
}

std::optional<core::Monitor> primary_monitor()
{
    GdkDisplay* display = gdk_display_get_default();
    // Falls back to the first listed monitor when GDK reports no primary one, and to nothing when
    // there are no monitors.
    if (auto primary = describe(display ? gdk_display_get_primary_monitor(display) : nullptr))
        return primary;
    auto all = core::monitors();
    return all.empty() ? std::nullopt : std::optional(all.front());
}

json cursor_position()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // Without a display, seat or pointer device the position is null.
    if (!pointer)
        return json();
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return to_json(core::Position {x, y});
}

bool prefers_dark()
{
    gboolean dark = FALSE;
    // The answer comes from a toolkit-wide setting, so "theme" is the same for every window.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

const core::CommandTable& window_commands()
{
    static const core::CommandTable table {
        query("title", [](Window& w) { return json(w.title()); }),
        query("inner_size", [](Window& w) { return or_null(w.inner_size()); }),
        query("outer_size", [](Window& w) { return or_null(w.outer_size()); }),
        query("inner_position", [](Window& w) { return or_null(w.inner_position()); }),
        query("outer_position", [](Window& w) { return or_null(w.outer_position()); }),
        query("scale_factor", [](Window& w) { return json(double(w.scale_factor())); }),
        query("is_maximized", [](Window& w) { return json(w.is_maximized()); }),
        query("is_minimized", [](Window& w) { return json(w.is_minimized()); }),
        query("is_fullscreen", [](Window& w) { return json(w.is_fullscreen()); }),
        query("is_decorated", [](Window& w) { return json(w.is_decorated()); }),
        query("is_visible", [](Window& w) { return json(w.is_visible()); }),
        query("is_focused", [](Window& w) { return json(w.is_focused()); }),
        query("is_resizable", [](Window& w) { return json(w.is_resizable()); }),
        query("is_maximizable", [](Window& w) { return json(w.is_resizable()); }),
        query("is_minimizable", [](Window&) { return json(true); }),
        query("is_closable", [](Window& w) { return json(gtk_window_get_deletable(w.gtk_window()) != FALSE); }),
        query("is_enabled", [](Window& w) { return json(gtk_widget_get_sensitive(GTK_WIDGET(w.gtk_window())) != FALSE); }),
        query("is_always_on_top", [](Window& w) {
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
            // A window that has no GdkWindow yet reports false.
            return json(gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE));
        }),
        query("theme", [](Window&) { return json(prefers_dark() ? "dark" : "light"); }),
        query("current_monitor", [](Window& w) { return to_json(current_monitor(w)); }),
        query("primary_monitor", [](Window&) { return to_json(primary_monitor()); }),
        query("available_monitors", [](Window&) {
            json all = json::array();
            for (const auto& monitor : core::monitors())
                all.push_back(to_json(monitor));
            return all;
        }),
        query("cursor_position", [](Window&) { return cursor_position(); }),
        {"monitor_from_point", [](AppHandle, Invocation& call) {
             auto x = arg<std::int64_t>(call, "x");
             auto y = arg<std::int64_t>(call, "y");
             if (!x || !y)
                 return call.reply.error((!x ? x.error() : y.error()).message);
             // The 64-bit arguments are narrowed to int before the containment test.
             call.reply.ok(to_json(monitor_at({int(*x), int(*y)})));
         }},
        {"get_all_windows", [](AppHandle app, Invocation& call) {
             json labels = json::array();
             // Labels come in the registry's order.
             for (Window* window : app->windows())
                 labels.push_back(window->label());
             call.reply.ok(labels);
         }},
        {"internal_toggle_maximize", [](AppHandle app, Invocation& call) {
             auto window = target_window(app, call);
             if (!window)
                 return call.reply.error(window.error().message);
             // A window that is not resizable is left alone, but the call still succeeds.
             if ((*window)->is_resizable()) {
                 if ((*window)->is_maximized())
                     (*window)->unmaximize();
                 else
                     (*window)->maximize();
             }
             call.reply.ok();
         }},
        {"start_dragging", [](AppHandle app, Invocation& call) {
             auto window = target_window(app, call);
             if (!window)
                 return call.reply.error(window.error().message);
             GdkDisplay* display = gdk_display_get_default();
             // Starts a move drag with button 1 at the pointer's current position, so the window
             // follows the mouse from where it is grabbed.
             GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
             int x = 0, y = 0;
             gdk_device_get_position(pointer, nullptr, &x, &y);
             gtk_window_begin_move_drag((*window)->gtk_window(), 1, x, y, GDK_CURRENT_TIME);
             call.reply.ok();
         }},
    };
    return table;
}

const core::CommandTable& webview_commands()
{
    static const core::CommandTable table {
        {"get_all_webviews", [](AppHandle app, Invocation& call) {
             json all = json::array();
             // Each window holds one web view, so both fields carry the window's label.
             for (Window* window : app->windows())
                 all.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
             call.reply.ok(all);
         }},
        query("webview_size", [](Window& w) {
            GtkAllocation allocation;
            gtk_widget_get_allocation(GTK_WIDGET(w.web_view()), &allocation);
            int scale = w.scale_factor();
            // The allocation is in logical pixels and is scaled to device pixels: 800×600 at scale
            // 2 gives 1600×1200.
            return to_json(core::Size {unsigned(allocation.width * scale), unsigned(allocation.height * scale)});
        }),
        query("webview_position", [](Window& w) {
            int x = 0, y = 0;
            // Gives the web view's origin inside the toplevel, which sits below the menu slot,
            // scaled the same way as its size.
            gtk_widget_translate_coordinates(GTK_WIDGET(w.web_view()), GTK_WIDGET(w.gtk_window()), 0, 0, &x, &y);
            int scale = w.scale_factor();
            return to_json(core::Position {x * scale, y * scale});
        }),
    };
    return table;
}

class TableService : public core::Service {
public:
    // Stores a reference, not a copy; the function-local static tables it is given outlive it.
    TableService(std::string ns, const core::CommandTable& table) : Service(std::move(ns)), m_table(table) { }
    const core::CommandTable& commands() const override { return m_table; }

private:
    const core::CommandTable& m_table;
};

} // namespace

std::unique_ptr<core::Service> make_window_service()
{
    return std::make_unique<TableService>("window", window_commands());
}

std::unique_ptr<core::Service> make_webview_service()
{
    return std::make_unique<TableService>("webview", webview_commands());
}

} // namespace vesko::bridge
