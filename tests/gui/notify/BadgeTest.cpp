#include "NotifyTestSupport.h"

#include "core/Windows.h"

#include <mutex>

namespace vesko::notify::testing {
namespace {

// What a Unity-compatible launcher shows: it hears the LauncherEntry.Update
// signals on the session bus, each naming an application and the properties
// that changed, and keeps the badge each one leaves.
class LauncherListener {
public:
    struct Badge {
        std::string app_uri;
        std::optional<std::int64_t> count;
        std::optional<bool> count_visible;
    };

    LauncherListener()
    {
        m_subscription = g_dbus_connection_signal_subscribe(test_bus(), nullptr, "com.canonical.Unity.LauncherEntry",
            "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_update, this, nullptr);
    }
    ~LauncherListener() { g_dbus_connection_signal_unsubscribe(test_bus(), m_subscription); }

    // The badge after each update, oldest first.
    std::vector<Badge> history() const
    {
        std::lock_guard lock(m_mutex);
        return m_history;
    }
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
    static void on_update(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer self) noexcept
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})")))
            return;
        auto* listener = static_cast<LauncherListener*>(self);
        std::lock_guard lock(listener->m_mutex);
        Badge& badge = listener->m_badge;
        const gchar* uri = nullptr;
        g_autoptr(GVariant) properties = nullptr;
        g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
        badge.app_uri = uri;
        gint64 count = 0;
        gboolean visible = FALSE;
        if (g_variant_lookup(properties, "count", "x", &count))
            badge.count = count;
        if (g_variant_lookup(properties, "count-visible", "b", &visible))
            badge.count_visible = visible;
        listener->m_history.push_back(badge);
    }

    guint m_subscription = 0;
    mutable std::mutex m_mutex;
    Badge m_badge;
    std::vector<Badge> m_history;
};

json set_unread(const std::string& label, const std::string& count)
{
    return call(label, "set_unread", "{count: " + count + "}");
}

TEST(LauncherBadge, FollowsTheUnreadCountWhenALauncherRunsAndIsQuietOtherwise)
{
    app();
    LauncherListener launcher;
    load("main", service_page());
    load("w2", kOtherPage);

    // No launcher on the bus yet: the call succeeds and shows nothing.
    EXPECT_EQ(set_unread("main", "7"), (json {{"ok", nullptr}}));
    js("main", "return 0");  // the badge request has run meanwhile

    DbusMock unity("com.canonical.Unity", "/", "com.canonical.Unity");
    // libunity notices the launcher from the main loop; ask until it does.
    ASSERT_TRUE(spin_until([&] {
        EXPECT_EQ(set_unread("main", "5"), (json {{"ok", nullptr}}));
        spin_for(50ms);
        return launcher.showed(5, true);
    }));
    EXPECT_FALSE(launcher.ever_counted(7));
    for (const auto& b : launcher.history())
        EXPECT_EQ(b.app_uri, "application://Vesko.desktop");

    // Any page may set it, and 0 or a negative count removes the badge.
    struct Step {
        const char* label;
        const char* count;
        std::int64_t shown;
        bool visible;
    };
    const Step steps[] = {
        {"w2", "0", 0, false},
        {"main", "12", 12, true},
        {"w2", "-3", 0, false},
        {"main", "9007199254740991", 9007199254740991, true},  // the largest count a page's number holds exactly
    };
    for (const Step& step : steps) {
        EXPECT_EQ(set_unread(step.label, step.count), (json {{"ok", nullptr}})) << step.count;
        EXPECT_TRUE(launcher.await(step.shown, step.visible)) << step.count;
    }

    // Without `main` the call still succeeds, and there is nothing to badge.
    launcher.forget_history();
    gtk_widget_destroy(GTK_WIDGET(app().window("main")->gtk_window()));
    ASSERT_TRUE(spin_until([] { return app().window("main") == nullptr; }));
    EXPECT_EQ(set_unread("w2", "3"), (json {{"ok", nullptr}}));
    core::show_main_window(app().handle());
    ASSERT_NE(app().window("main"), nullptr);
    EXPECT_EQ(set_unread("w2", "4"), (json {{"ok", nullptr}}));
    EXPECT_TRUE(launcher.await(4, true));
    EXPECT_FALSE(launcher.ever_counted(3));
}

} // namespace
} // namespace vesko::notify::testing
