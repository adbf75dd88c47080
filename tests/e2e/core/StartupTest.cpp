/*
 * End-to-end startup checks that run the built binary as a child process. With no display
 * variables it must abort with GTK's initialisation message. Given a service address, it must open
 * exactly one window that loads that address, then exit cleanly once that window is asked to
 * close.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vesko::test {
namespace {

TEST(Startup, WithoutADisplayItAbortsWithTheFatalMessage)
{
    TempHome home;
    Process shell({vesko_binary()}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    ProcessResult result = shell.wait();
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, SIGABRT);
    EXPECT_NE(result.stderr_text.find("Failed to initialize gtk backend!\n"), std::string::npos) << result.stderr_text;
}

TEST(Startup, OpensOneWindowOnTheServiceAddressAndExitsZeroWhenItCloses)
{
    TempHome home;
    LoopbackServer server([](const HttpRequest&) { return HttpResponse {200, "text/html", "<p>workspace</p>", {}}; });
    Process shell({vesko_binary()}, {{"VESKO_DESKTOP_URL", server.url("/dashboard?from=test")}});

    std::vector<unsigned long> windows;
    ASSERT_TRUE(spin_until([&] {
        windows = find_x_windows("Vesko");
        return !windows.empty() && !server.requests().empty();
    }, 20s)) << shell.wait(1ms).stderr_text;
    EXPECT_EQ(server.requests().front().path, "/dashboard?from=test");
    // Waits a little longer so that a second window opened late would still show up in the count.
    spin_for(300ms);
    EXPECT_EQ(find_x_windows("Vesko").size(), 1u);

    request_x_close(windows.front());
    ProcessResult result = shell.wait(20s);
    expect_clean_exit(result);
}

} // namespace
} // namespace vesko::test
