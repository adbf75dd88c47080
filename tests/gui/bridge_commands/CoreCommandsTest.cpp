#include "bridge/commands/CoreCommands.h"
#include "core/Application.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vesko::bridge {
namespace {

using namespace test;
using nlohmann::json;

// Runs one command of `ns` as the bridge would, from a page in `window`.
Result<json> call(core::Application& app, const std::string& ns, const std::string& command, json args,
    const std::string& window = "main")
{
    const core::Command* found = core::find_command(app.service(ns)->commands(), command);
    // An unknown command becomes an error result instead of a handler call.
    if (!found)
        return make_error("no such command");
    // The reply may arrive on a later loop turn, so it lands in an optional that the wait below
    // polls.
    std::optional<Result<core::Payload>> answer;
    // The command string is built as plugin:<ns>|<command>, the form argument errors quote, e.g.
    // plugin:app|set_app_theme.
    core::Invocation invocation {"plugin:" + ns + "|" + command, std::move(args), {}, window, window,
        "shell://localhost/", core::Reply([&](Result<core::Payload> r) { answer = std::move(r); })};
    found->handler(app.handle(), invocation);
    // Five seconds without a reply yields a "no answer" error.
    if (!spin_until([&] { return answer.has_value(); }, 5s))
        return make_error("no answer");
    if (!*answer)
        return tl::unexpected((*answer).error());
    // Only JSON payloads are expected here; std::get throws if the handler replied with another
    // alternative.
    return std::get<json>(**answer);
}

bool prefers_dark()
{
    // g_object_get writes a gboolean, an int-sized value, so the target must be a gboolean and not
    // a bool.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

TEST(CoreCommands, ThemeFollowsTheDesktopUntilThePageChoosesOne)
{
    ASSERT_TRUE(init_gtk());
    TempHome home;
    DbusMock portal("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings");
    // The real portal wraps the value in a second variant.
    portal.add_method("org.freedesktop.portal.Settings", "Read", "ss", "v",
        "ret = dbus.UInt32(1, variant_level=2) if args == ['org.freedesktop.appearance', 'color-scheme'] else None");

    // The GTK setting starts false, so a dark state afterwards can only come from the portal's
    // reply.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    core::Application app(core::make_config());
    add_core_command_services(app);
    ASSERT_TRUE(app.start());
    // The portal's value is applied after start returns, hence the wait instead of a direct check.
    ASSERT_TRUE(spin_until(prefers_dark)) << "the desktop's dark preference was not applied";
    ASSERT_TRUE(app.create_window("main", "shell://localhost/"));
    EXPECT_EQ(call(app, "window", "theme", json::object()).value(), "dark");

    EXPECT_TRUE(call(app, "app", "set_app_theme", {{"theme", "light"}}));
    EXPECT_FALSE(prefers_dark());
    EXPECT_EQ(call(app, "window", "theme", json::object()).value(), "light");
    // A null theme drops the app's choice, and the desktop's dark preference takes over again.
    EXPECT_TRUE(call(app, "app", "set_app_theme", {{"theme", nullptr}}));
    EXPECT_TRUE(prefers_dark());
    EXPECT_EQ(call(app, "app", "set_app_theme", {{"theme", "blue"}}).error().message,
        "invalid args `theme` for command `plugin:app|set_app_theme`: unknown variant `blue`, expected `light` or "
        "`dark`");
}

TEST(CoreCommands, AppAndWindowQueries)
{
    ASSERT_TRUE(init_gtk());
    TempHome home;
    core::Application app(core::make_config());
    add_core_command_services(app);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.create_window("main", "shell://localhost/"));
    ASSERT_TRUE(app.create_window("w2", "shell://localhost/"));

    EXPECT_EQ(call(app, "app", "version", json::object()).value(), "1.0.0");
    EXPECT_EQ(call(app, "app", "name", json::object()).value(), "Vesko");
    EXPECT_EQ(call(app, "app", "identifier", json::object()).value(), "ai.vesko.desktop");
    EXPECT_EQ(call(app, "window", "title", json::object()).value(), "Vesko");
    // The label selects which window answers; w2 reports the configured default size of 1280x860.
    EXPECT_EQ(call(app, "window", "inner_size", {{"label", "w2"}}).value(), json::parse(R"({"width":1280,"height":860})"));
    EXPECT_EQ(call(app, "window", "get_all_windows", json::object()).value(), json::parse(R"(["main","w2"])"));
    EXPECT_EQ(call(app, "window", "scale_factor", json::object()).value(), 1.0);
    EXPECT_EQ(call(app, "window", "is_maximized", json::object()).value(), false);
    EXPECT_EQ(call(app, "window", "title", {{"label", "w9"}}).error().message, "window not found");
    json monitors = call(app, "window", "available_monitors", json::object()).value();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0]["position"], json::parse(R"({"x":0,"y":0})"));
    // (10, 10) lies on the one monitor at the origin, and (-10, 10) on none, hence null. 1.5 is
    // refused because x must be an integer.
    EXPECT_EQ(call(app, "window", "monitor_from_point", {{"x", 10}, {"y", 10}}).value(), monitors[0]);
    EXPECT_TRUE(call(app, "window", "monitor_from_point", {{"x", -10}, {"y", 10}}).value().is_null());
    EXPECT_EQ(call(app, "window", "monitor_from_point", {{"x", 1.5}, {"y", 10}}).error().message,
        "invalid args `x` for command `plugin:window|monitor_from_point`: invalid type: floating point `1.5`, expected "
        "i64");
    // join resolves "..": /a, b and ../c give /a/c.
    EXPECT_EQ(call(app, "path", "join", {{"paths", {"/a", "b", "../c"}}}).value(), "/a/c");
    EXPECT_EQ(call(app, "path", "basename", json::object()).error().message,
        "invalid args `path` for command `plugin:path|basename`: command plugin:path|basename missing required key "
        "path");
}

} // namespace
} // namespace vesko::bridge
