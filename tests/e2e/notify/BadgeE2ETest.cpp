#include "gui/notify/LauncherListener.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vesko::notify::testing {
namespace {

using namespace vesko::test;

// The page a workspace would be: it sets the unread count as soon as it runs
// and reports the answer and its Notification to the test.
const char* kPage = R"(<!doctype html><html><body><script>
  const report = (what) => fetch('/report?' + encodeURIComponent(JSON.stringify(what)));
  window.__SHELL_INTERNALS__.invoke('set_unread', {count: 5}).then(
    (answer) => report({answer, permission: Notification.permission,
                        request: typeof Notification.requestPermission}),
    (error) => report({error}));
</script></body></html>)";

TEST(LauncherBadgeE2E, TheWorkspacePageSetsTheCountOnTheLaunchersEntry)
{
    TempHome home;
    DbusMock unity("com.canonical.Unity", "/", "com.canonical.Unity");
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    LauncherListener launcher(bus);

    LoopbackServer server([](const HttpRequest& request) {
        if (request.path.starts_with("/report"))
            return HttpResponse {204, "text/plain", "", {}};
        return HttpResponse {200, "text/html", kPage, {}};
    });
    Process shell({vesko_binary()}, {{"VESKO_DESKTOP_URL", server.url("/dashboard")}});

    auto reports = [&] {
        std::vector<std::string> found;
        for (const HttpRequest& r : server.requests())
            if (r.path.starts_with("/report?")) {
                g_autofree gchar* text = g_uri_unescape_string(r.path.c_str() + 8, nullptr);
                found.emplace_back(text ? text : "");
            }
        return found;
    };
    ASSERT_TRUE(spin_until([&] { return !reports().empty(); }, 20s)) << shell.wait(1ms).stderr_text;
    // The loopback page is not the service, so its permission query was
    // refused and it keeps "default"; set_unread is open to every page.
    EXPECT_EQ(nlohmann::json::parse(reports().front()),
        (nlohmann::json {{"answer", nullptr}, {"permission", "default"}, {"request", "function"}}));
    ASSERT_TRUE(launcher.await(5, true));
    for (const auto& badge : launcher.history())
        EXPECT_EQ(badge.app_uri, "application://Vesko.desktop");

    std::vector<unsigned long> windows = find_x_windows("Vesko");
    ASSERT_EQ(windows.size(), 1u);
    request_x_close(windows.front());
    ProcessResult result = shell.wait(20s);
    expect_clean_exit(result);
}

} // namespace
} // namespace vesko::notify::testing
