#include "notify/DesktopNotification.h"

#include <gio/gio.h>

namespace vesko::notify {

namespace {

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";
constexpr gint32 kServerDefaultExpiry = -1;
// How long a worker waits for the server. The call itself is delivered even
// when a slow server answers later; the wait only keeps a hung server from
// holding the worker for the bus's default 25 s.
constexpr gint kCallTimeoutMs = 5000;

// D-Bus strings are UTF-8 without NUL bytes. A page's JSON text is UTF-8 but
// may carry "\u0000", which would cut the string short or make GVariant
// refuse it; such bytes become U+FFFD instead.
GVariant* text(const std::string& value)
{
    if (g_utf8_validate(value.data(), gssize(value.size()), nullptr))
        return g_variant_new_string(value.c_str());
    g_autofree gchar* valid = g_utf8_make_valid(value.data(), gssize(value.size()));
    return g_variant_new_string(valid);
}

} // namespace

DesktopNotification make_notification(
    const NotificationOptions& options, std::string_view executable_name, std::string_view product_name)
{
    return {
        .app_name = std::string(executable_name),
        .app_icon = options.icon.value_or(std::string(executable_name)),
        .summary = options.title.value_or(std::string(product_name)),
        .body = options.body.value_or(std::string()),
        .sound = options.sound,
    };
}

void send_notification(const DesktopNotification& notification)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
        return;

    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (notification.sound)
        g_variant_builder_add(&hints, "{sv}", "sound-name", text(*notification.sound));

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));

    GVariant* arguments = g_variant_new("(@su@s@s@sasa{sv}i)", text(notification.app_name), guint32(0),
        text(notification.app_icon), text(notification.summary), text(notification.body), &actions, &hints,
        kServerDefaultExpiry);
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, kServerName, kServerPath, kServerInterface, "Notify",
        arguments, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
}

std::string executable_name()
{
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* target = g_file_read_link("/proc/self/exe", &error);
    if (target) {
        std::string path(target);
        // The kernel marks an executable replaced on disk (by an update, say).
        constexpr std::string_view kDeleted = " (deleted)";
        if (path.ends_with(kDeleted))
            path.erase(path.size() - kDeleted.size());
        g_autofree gchar* name = g_path_get_basename(path.c_str());
        return name;
    }
    const char* program = g_get_prgname();
    return program ? program : "vesko-desktop";
}

} // namespace vesko::notify
