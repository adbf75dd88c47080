#include "NotifyTestSupport.h"

#include "core/Windows.h"
#include "gui/notify/LauncherListener.h"

namespace vesko::notify::testing {
namespace {

json set_unread(const std::string& label, const std::string& count)
{
    return call(label, "set_unread", "{count: " + count + "}");
}

TEST(LauncherBadge, FollowsTheUnreadCountWhenALauncherRunsAndIsQuietOtherwise)
{
    app();
    LauncherListener launcher(test_bus());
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
