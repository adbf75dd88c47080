/*
 * Provides the `app` commands and registers the core command services. On init the service asks
 * for the session bus asynchronously. Once the bus arrives, it subscribes to portal appearance
 * changes and reads the current colour scheme. Both the subscription and the read report through
 * desktop_changed, which records the desktop theme and applies it only while no page has chosen
 * one. set_app_theme sets or clears that choice.
 */
#include "bridge/Args.h"
#include "bridge/commands/CoreCommands.h"

#include <gio/gio.h>

namespace vesko::bridge {

namespace {

using core::AppHandle;
using core::Invocation;

enum class Theme { Light, Dark };

// Sets the toolkit's default settings object, so the preference applies to every window at once.
void apply_theme(Theme theme)
{
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme == Theme::Dark, nullptr);
}

// The desktop's preference as the settings portal states it: 1 dark, 2 light,
// 0 (or anything else) no preference.
std::optional<Theme> theme_from_portal(GVariant* value)
{
    // Takes its own reference and unwraps variants nested in variants until a non-variant value is
    // left; g_autoptr releases whichever value `inner` holds last.
    g_autoptr(GVariant) inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        // g_variant_get_variant returns a new reference, so the outer one is released before
        // moving in.
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    // A value that is not uint32 gives nullopt; desktop_changed then records it and applies
    // nothing.
    if (!g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
        return std::nullopt;
    // 1 maps to Dark and 2 to Light.
    switch (g_variant_get_uint32(inner)) {
    case 1:
        return Theme::Dark;
    case 2:
        return Theme::Light;
    default:
        return Theme::Light;
    }
}

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";

// The `app` namespace: what the program is, and the application theme. Until
// a page sets a theme, the windows follow the desktop's colour scheme, read
// from the settings portal when one answers on the session bus.
class AppService : public core::Service {
public:
    AppService() : Service("app") { }
    // Cancelling makes a pending bus lookup or Read finish with an error, and on_bus and on_read
    // return early on that error.
    ~AppService() override
    {
        if (m_connection && m_subscription)
            g_dbus_connection_signal_unsubscribe(m_connection.get(), m_subscription);
        g_cancellable_cancel(m_cancellable.get());
    }

    Result<void> init(AppHandle, const nlohmann::json&) override
    {
        // `this` is the callback data, so on_bus runs later from the main loop with this service.
        g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), on_bus, this);
        return {};
    }

    const core::CommandTable& commands() const override { return m_commands; }

private:
    static void on_bus(GObject*, GAsyncResult* result, gpointer data) noexcept
    {
        GDBusConnection* connection = g_bus_get_finish(result, nullptr);
        if (!connection)
            return;  // No session bus: no desktop preference to follow. (Also on cancel.)
        auto* self = static_cast<AppService*>(data);
        self->m_connection = core::GObjectPtr<GDBusConnection>::adopt(connection);
        // Subscribes to SettingChanged from the portal at its path, with arg0 matched against the
        // appearance namespace; the key itself is checked in on_setting_changed.
        self->m_subscription = g_dbus_connection_signal_subscribe(connection, kPortalName, kPortalSettings,
            "SettingChanged", kPortalPath, "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed,
            self, nullptr);
        // NO_AUTO_START does not launch a portal that isn't running. The read times out after 2000
        // ms and expects a single variant in reply.
        g_dbus_connection_call(connection, kPortalName, kPortalPath, kPortalSettings, "Read",
            g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, self->m_cancellable.get(), on_read, self);
    }

    static void on_read(GObject* source, GAsyncResult* result, gpointer data) noexcept
    {
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (!reply)
            return;  // No portal, or cancelled: keep the toolkit's default.
        // Child 0 of the "(v)" reply is the variant holding the colour scheme.
        g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
        static_cast<AppService*>(data)->desktop_changed(theme_from_portal(value));
    }

    static void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
        GVariant* parameters, gpointer data) noexcept
    {
        const char* group = nullptr;
        const char* key = nullptr;
        g_autoptr(GVariant) value = nullptr;
        // The group and key strings are borrowed from `parameters`, while the variant is a new
        // reference released by g_autoptr.
        g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
        if (std::string_view(key) == "color-scheme")
            static_cast<AppService*>(data)->desktop_changed(theme_from_portal(value));
    }

    void desktop_changed(std::optional<Theme> theme)
    {
        // Stored even while a page's choice is active, so clearing that choice returns to the
        // latest desktop value.
        m_desktop = theme;
        if (!m_chosen && m_desktop)
            apply_theme(*m_desktop);
    }

    void set_app_theme(Invocation& call)
    {
        auto theme = optional_arg<std::string>(call, "theme");
        if (!theme)
            return call.reply.error(theme.error().message);
        // An empty inner optional means no theme was given, and the windows go back to following
        // the desktop.
        if (!*theme) {
            // None: follow the desktop again.
            m_chosen.reset();
            // When no desktop preference has arrived yet, the windows fall back to Light.
            apply_theme(m_desktop.value_or(Theme::Light));
        } else if (**theme == "light" || **theme == "dark") {
            m_chosen = **theme == "dark" ? Theme::Dark : Theme::Light;
            apply_theme(*m_chosen);
        } else {
            // Any text other than "light" or "dark" is refused and changes nothing.
            return call.reply.error(
                args_error(call.command, "theme", "unknown variant `" + **theme + "`, expected `light` or `dark`"));
        }
        call.reply.ok();
    }

    core::GObjectPtr<GCancellable> m_cancellable = core::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    core::GObjectPtr<GDBusConnection> m_connection;
    guint m_subscription = 0;
    std::optional<Theme> m_desktop;
    std::optional<Theme> m_chosen;

    const core::CommandTable m_commands {
        {"version", [](AppHandle app, Invocation& call) { call.reply.ok(app->config().version.text); }},
        {"name", [](AppHandle app, Invocation& call) { call.reply.ok(app->config().product_name); }},
        {"identifier", [](AppHandle app, Invocation& call) { call.reply.ok(app->config().identifier); }},
        {"bundle_type", [](AppHandle app, Invocation& call) {
             auto kind = app->config().package_kind;
             // Replies with JSON null when the package kind is None, and otherwise with the
             // installer name.
             call.reply.ok(kind == core::PackageKind::None ? nlohmann::json() : nlohmann::json(core::installer_name(kind)));
         }},
        {"supports_multiple_windows", [](AppHandle, Invocation& call) { call.reply.ok(true); }},
        {"set_app_theme", [this](AppHandle, Invocation& call) { set_app_theme(call); }},
    };
};

} // namespace

std::unique_ptr<core::Service> make_app_service()
{
    return std::make_unique<AppService>();
}

void add_core_command_services(core::Application& app)
{
    // Adds the core services in this order: app, path, window, then webview.
    app.add_core_service(make_app_service());
    app.add_core_service(make_path_service());
    app.add_core_service(make_window_service());
    app.add_core_service(make_webview_service());
}

} // namespace vesko::bridge
