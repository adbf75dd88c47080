/*
 * Tests the offline start page. A window opened on a workspace address with no server listening
 * shows the start page but keeps the address, and retries on a growing delay. It loads the
 * workspace once a server appears on the same port, through its own retry or a reload. The fixture
 * finds a free port by binding a throwaway LoopbackServer and letting it go. The hook added before
 * create_window installs the offline page on the new window with the test's delays.
 */
#include "core/Application.h"
#include "core/OfflinePage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace vesko::core {
namespace {

using namespace test;
using namespace std::chrono_literals;

HttpResponse workspace(const HttpRequest&)
{
    return {200, "text/html", "<title>Workspace</title><p>online</p>", {}};
}

std::string title(Window& window)
{
    auto result = run_js(window.web_view(), "return document.title;");
    // An empty title on failure keeps spin_until waiting instead of failing the test.
    return result && result->is_string() ? result->get<std::string>() : "";
}

// A window on a workspace address whose server is down until the test brings
// it back on the same port.
struct OfflineFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(init_gtk());
        // The application sits in an optional so it is built in SetUp, after GTK is initialised.
        app.emplace(make_config());
        ASSERT_TRUE(app->start());
        port = LoopbackServer(workspace).port();  // free now, and nobody listens
        address = "http://127.0.0.1:" + std::to_string(port) + "/dashboard?x=1";
    }

    Window& open(RetryDelays delays)
    {
        // The hook must be in place before create_window, or the window would open without the
        // offline page.
        app->add_webview_hook([this, delays](Window& window) { install_offline_page(window, app->config(), delays); });
        return *app->create_window("main", address).value();
    }

    TempHome home;
    std::optional<Application> app;
    unsigned port = 0;
    std::string address;
};

TEST_F(OfflineFixture, StartPageStandsInAndTheWorkspaceLoadsWhenTheServerComesBack)
{
    // First retry after 300 ms, with delays capped at 1 s.
    Window& window = open({300ms, 1s});
    ASSERT_TRUE(spin_until([&] { return title(window) == "Vesko"; }));
    EXPECT_EQ(window.url(), address) << "the failed address stays the page's address";
    auto text = run_js(window.web_view(), "return document.body.innerText;");
    EXPECT_NE(text->get<std::string>().find("Connecting to your workspace"), std::string::npos);

    // Still down: the retries fail and the start page stays, address intact.
    spin_for(800ms);
    EXPECT_EQ(title(window), "Vesko");
    EXPECT_EQ(window.url(), address);

    // Reusing the port lets the next retry reach this server.
    LoopbackServer server(workspace, port);
    ASSERT_TRUE(spin_until([&] { return title(window) == "Workspace"; }, 5s));
    EXPECT_EQ(window.url(), address);
    // The first request keeps both path and query of the failed address.
    EXPECT_EQ(server.requests().at(0).path, "/dashboard?x=1");
}

TEST_F(OfflineFixture, ReloadOnTheStartPageLoadsTheWorkspace)
{
    Window& window = open({1min, 1min});  // no retry of its own during the test
    ASSERT_TRUE(spin_until([&] { return title(window) == "Vesko"; }));

    LoopbackServer server(workspace, port);
    webkit_web_view_reload(window.web_view());
    ASSERT_TRUE(spin_until([&] { return title(window) == "Workspace"; }, 5s));
    EXPECT_EQ(window.url(), address);
}

TEST(OfflinePage, RetryDelaysGrowToTheCap)
{
    RetryDelays delays {3s, 60s};
    std::vector<std::chrono::milliseconds> seen;
    std::chrono::milliseconds delay = delays.first;
    // Each delay doubles until the cap: 3, 6, 12, 24, 48, then 96 is cut to 60.
    for (int i = 0; i < 7; ++i, delay = next_retry_delay(delay, delays))
        seen.push_back(delay);
    EXPECT_EQ(seen, (std::vector<std::chrono::milliseconds> {3s, 6s, 12s, 24s, 48s, 60s, 60s}));
}

} // namespace
} // namespace vesko::core
