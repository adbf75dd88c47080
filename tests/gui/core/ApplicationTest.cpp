/*
 * Checks the application lifecycle on a real display. It covers the assembled program's services
 * and main window, window behaviour under an actual window manager, and exit-event order for both
 * ways of ending the loop. It also checks that a failing service init stops start-up. Each test
 * gets a temporary home and a loopback server whose URL is put in the service address variable, so
 * main loads that server. RecordingService appends to a log owned by the test from on_exit, which
 * is how order and the presence of windows are observed.
 */
#include "app/Assembly.h"
#include "core/Application.h"
#include "core/MainThread.h"
#include "core/ServiceAddress.h"
#include "core/Windows.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vesko::core {
namespace {

using namespace test;

// One openbox for the whole run, started before GTK looks at the display:
// minimising only happens where a window manager honours it.
testing::Environment* const window_manager = testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(init_gtk()) << "needs a display"; }

    TempHome home;
    // Every path gets the same small page, so the server's request log shows what main asked for.
    LoopbackServer server {[](const HttpRequest&) { return HttpResponse {200, "text/html", "<title>page</title>", {}}; }};
    // Members initialise in declaration order, so the server exists before its URL is read. The
    // variable is set for the fixture's lifetime only.
    ScopedEnv address {kServiceAddressVariable, server.url("/dashboard")};
};

TEST_F(ApplicationTest, SetUpShowsMainOnTheServiceAddressWithItsSizes)
{
    auto app = app::assemble({});
    ASSERT_TRUE(app->start());

    std::vector<std::string> namespaces;
    for (const auto& s : app->services())
        namespaces.push_back(s->service_namespace());
    // The exact order in which assembly registers services.
    EXPECT_EQ(namespaces, (std::vector<std::string> {"resources", "event", "app", "path", "window", "webview",
                              "single-instance", "window-state", "deep-link", "notification", "clipboard-manager",
                              "opener", "updater", "global-shortcut"}));

    Window* main = app->window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(app->windows().size(), 1u);
    EXPECT_EQ(main->title(), "Vesko");
    EXPECT_EQ(main->inner_size().value(), (Size {1280, 860}));
    // main loads asynchronously; the request log proves it went to the address's path.
    ASSERT_TRUE(spin_until([&] { return !server.requests().empty(); }));
    EXPECT_EQ(server.requests().front().path, "/dashboard");

    // The minimum size holds against a request to shrink below it.
    gtk_window_resize(main->gtk_window(), 300, 200);
    // The resize is asynchronous; after the wait the size is clamped to the minimum of 820x600.
    spin_for(300ms);
    EXPECT_EQ(main->inner_size().value(), (Size {820, 600}));

    // Showing main again brings the same window forward; it makes no second
    // one. The window manager really minimises it first.
    main->minimize();
    ASSERT_TRUE(spin_until([&] { return main->is_minimized(); })) << "the window manager did not minimise main";
    show_main_window(app->handle());
    EXPECT_EQ(app->windows().size(), 1u);
    EXPECT_TRUE(spin_until([&] { return !main->is_minimized(); }));

    // Each call adds the next numbered window, w2 then w3.
    new_window(app->handle());
    new_window(app->handle());
    ASSERT_NE(app->window("w2"), nullptr);
    ASSERT_NE(app->window("w3"), nullptr);
}

// Records the order in which services see the exit event.
class RecordingService : public Service {
public:
    // The log is held by reference, so it must outlive the service; each test keeps it on its own
    // stack across run().
    RecordingService(std::string ns, std::vector<std::string>& log) : Service(std::move(ns)), m_log(log) { }
    void on_exit(AppHandle app) override
    {
        // Windows still exist when services see the exit event.
        m_log.push_back(service_namespace() + (app->windows().empty() ? "" : "+windows"));
    }

private:
    std::vector<std::string>& m_log;
};

TEST_F(ApplicationTest, ClosingTheLastWindowEndsTheLoopWithExitEventsInOrder)
{
    std::vector<std::string> log;
    Application app(make_config());
    // Registration order is the order the exit events are expected in.
    for (const char* ns : {"first", "second", "third"})
        app.add_service(std::make_unique<RecordingService>(ns, log));
    // The cleanup is expected after every service's on_exit.
    app.add_exit_cleanup([&] { log.push_back("cleanup"); });
    app.set_setup([](Application& a) -> Result<void> {
        show_main_window(a.handle());
        new_window(a.handle());
        return {};
    });
    ASSERT_TRUE(app.start());
    ASSERT_EQ(app.windows().size(), 2u);

    // Closing main leaves the program running; closing the last window ends it.
    post_to_main([&] {
        app.window("main")->close();
        post_to_main([&] {
            EXPECT_EQ(app.windows().size(), 1u);
            EXPECT_TRUE(log.empty());
            app.window("w2")->close();
        });
    });
    EXPECT_EQ(app.run(), 0);
    // No "+windows" suffix: when the last window closes, the windows are already gone by the time
    // services see the exit.
    EXPECT_EQ(log, (std::vector<std::string> {"first", "second", "third", "cleanup"}));
}

TEST_F(ApplicationTest, QuitRequestSeesOpenWindowsAtExit)
{
    std::vector<std::string> log;
    Application app(make_config());
    app.add_service(std::make_unique<RecordingService>("only", log));
    app.set_setup([](Application& a) -> Result<void> {
        show_main_window(a.handle());
        return {};
    });
    ASSERT_TRUE(app.start());
    // Posted, so the request is made from inside run().
    post_to_main([&] { app.request_exit(0); });
    EXPECT_EQ(app.run(), 0);
    // Here the suffix shows windows still open when the exit event arrives.
    EXPECT_EQ(log, (std::vector<std::string> {"only+windows"}));
}

class FailingService : public Service {
public:
    FailingService() : Service("failing") { }
    Result<void> init(AppHandle, const nlohmann::json&) override { return make_error("no way"); }
};

TEST_F(ApplicationTest, AFailingInitStopsStartUpBeforeAnyWindow)
{
    Application app(make_config());
    app.add_service(std::make_unique<FailingService>());
    bool setup_ran = false;
    app.set_setup([&](Application&) -> Result<void> {
        setup_ran = true;
        return {};
    });
    auto started = app.start();
    ASSERT_FALSE(started);
    // The init error's message passes through unchanged, and neither setup nor any window ran.
    EXPECT_EQ(started.error().message, "no way");
    EXPECT_FALSE(setup_ran);
    EXPECT_TRUE(app.windows().empty());
}

} // namespace
} // namespace vesko::core
