/*
 * Hears LauncherEntry Update signals on the given connection and records, under a mutex, the badge
 * state each one leaves. The callback folds each update into one running Badge, so a property
 * missing from an update keeps its earlier value, and then appends a copy of that Badge to the
 * history. Every query reads a copy of the history taken under the lock, so the callback can keep
 * appending while a test loops over it.
 */
#pragma once

#include "support/TestSupport.h"

#include <gio/gio.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesko::notify::testing {

using vesko::test::spin_until;

// What a Unity-compatible launcher shows: it hears the LauncherEntry.Update
// signals on the session bus, each naming an application and the properties
// that changed, and keeps the badge each one leaves.
class LauncherListener {
public:
    // Every field starts out empty and is filled only once an update carries it, so a Badge with
    // no count never matches a count in showed or ever_counted.
    struct Badge {
        std::string app_uri;
        std::optional<std::int64_t> count;
        std::optional<bool> count_visible;
    };

    explicit LauncherListener(GDBusConnection* bus) : m_bus(bus)
    {
        // Null sender, object path and arg0 match updates from any sender for any application.
        // GLib delivers the callback in the main context that is the thread default when this
        // runs.
        m_subscription = g_dbus_connection_signal_subscribe(m_bus, nullptr, "com.canonical.Unity.LauncherEntry",
            "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_update, this, nullptr);
    }
    // Unsubscribing first means the callback is not entered for updates that arrive after this
    // listener is gone.
    ~LauncherListener() { g_dbus_connection_signal_unsubscribe(m_bus, m_subscription); }

    // The badge after each update, oldest first.
    std::vector<Badge> history() const
    {
        std::lock_guard lock(m_mutex);
        return m_history;
    }
    // Looks through the whole history, so a state that was shown once still counts after later
    // updates have changed it.
    bool showed(std::int64_t count, bool visible) const
    {
        for (const Badge& b : history())
            if (b.count == count && b.count_visible == visible)
                return true;
        return false;
    }
    bool await(std::int64_t count, bool visible) const
    {
        return spin_until([&] { return showed(count, visible); });
    }
    // Compares only the count, whatever the visibility was.
    bool ever_counted(std::int64_t count) const
    {
        for (const Badge& b : history())
            if (b.count == count)
                return true;
        return false;
    }
    void forget_history()
    {
        std::lock_guard lock(m_mutex);
        m_history.clear();
    }

private:
    // Each update changes only the properties it names; e.g. {count: 5} followed by
    // {count-visible: true} leaves count 5 and visible true.
    static void on_update(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer self) noexcept
    {
        // A signal of any other shape is ignored and leaves no history entry.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})")))
            return;
        auto* listener = static_cast<LauncherListener*>(self);
        std::lock_guard lock(listener->m_mutex);
        Badge& badge = listener->m_badge;
        const gchar* uri = nullptr;
        g_autoptr(GVariant) properties = nullptr;
        // The uri is borrowed from parameters; properties takes its own reference, which g_autoptr
        // drops on return.
        g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
        badge.app_uri = uri;
        gint64 count = 0;
        gboolean visible = FALSE;
        // The lookup fails if the key is missing or has another type, and then the earlier value
        // stays.
        if (g_variant_lookup(properties, "count", "x", &count))
            badge.count = count;
        if (g_variant_lookup(properties, "count-visible", "b", &visible))
            badge.count_visible = visible;
        listener->m_history.push_back(badge);
    }

    GDBusConnection* m_bus;
    guint m_subscription = 0;
    mutable std::mutex m_mutex;
    Badge m_badge;
    std::vector<Badge> m_history;
};

} // namespace vesko::notify::testing
