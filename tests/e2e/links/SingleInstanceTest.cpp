// One shell per session, with the built executable on a bus of the test's
// own: later launches hand their arguments to the running instance and end,
// the running instance follows their links, and hostile callers on the bus
// get errors without stopping it.

#include "core/Application.h"
#include "links/SingleInstanceService.h"
#include "e2e/links/PrivateBus.h"
#include "support/DesktopHandlers.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <mutex>

namespace vesko::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds the `(ass)` tuple ExecuteCallback takes: the launch's arguments and its working
// directory. The result is floating and is consumed by the call it is passed to.
GVariant* launch(const std::vector<std::string>& argv, const std::string& cwd = "/")
{
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const std::string& argument : argv)
        g_variant_builder_add(&list, "s", argument.c_str());
    return g_variant_new("(ass)", &list, cwd.c_str());
}

class SingleInstance : public testing::Test {
protected:
    // Members are built in declaration order. The bus needs the home directory, and the session
    // bus address is then pointed at that bus. m_page must exist before the server that calls it,
    // and the server must exist before its URL is put in VESKO_DESKTOP_URL.
    SingleInstance()
        : m_bus(m_home.path()), m_bus_env("DBUS_SESSION_BUS_ADDRESS", m_bus.address()),
          m_address("VESKO_DESKTOP_URL", m_server.url("/dashboard"))
    {
    }

    std::unique_ptr<Process> start(std::vector<std::string> arguments = {},
        std::map<std::string, std::optional<std::string>> env = {})
    {
        // The executable becomes argv[0]; `env` only adds per-launch overrides to the inherited
        // environment.
        arguments.insert(arguments.begin(), vesko_binary());
        return std::make_unique<Process>(arguments, env);
    }

    // Waits until `shell` owns the name and its window has asked for the
    // dashboard.
    bool becomes_running(Process& shell, size_t dashboards_before = 0)
    {
        // Both conditions must hold for this exact pid. Passing the current /dashboard count
        // ignores requests from shells that ran earlier in the same test.
        return spin_until([&] {
            return m_bus.owner_pid(kName) == unsigned(shell.pid()) && count("/dashboard") > dashboards_before;
        }, 20s);
    }

    // Matches the whole path including its query string, so "/inbox?x=1" and "/inbox" are counted
    // apart.
    size_t count(const std::string& path) const
    {
        size_t n = 0;
        for (const auto& request : m_server.requests())
            n += request.path == path ? 1 : 0;
        return n;
    }

    std::vector<std::string> paths() const
    {
        std::vector<std::string> all;
        for (const auto& request : m_server.requests())
            all.push_back(request.path);
        return all;
    }

    static std::string dashboard_html() { return "<p>workspace</p>"; }

    TempHome m_home;
    PrivateBus m_bus;
    ScopedEnv m_bus_env;
    // Tests may swap this out to serve another page; the link test does so and guards its own
    // state with a mutex.
    std::function<std::string(const std::string&)> m_page = [](const std::string&) { return dashboard_html(); };
    LoopbackServer m_server {[this](const HttpRequest& request) {
        return HttpResponse {200, "text/html", m_page(request.path), {}};
    }};
    ScopedEnv m_address;
};

TEST_F(SingleInstance, LaterLaunchesForwardTheirLinksAndExitZeroWithoutAWindow)
{
    // The first launch's own link is not followed: nothing listens yet.
    auto first = start({"vesko://open/first"});
    ASSERT_TRUE(becomes_running(*first)) << first->wait(1ms).stderr_text;
    // Exactly one window before the later launches, so any extra one shows up in the checks below.
    ASSERT_TRUE(spin_until([] { return find_x_windows("Vesko").size() == 1; }));

    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> path;  // where main ends up
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"vesko://open/inbox?x=1"}, "/inbox?x=1"},
        {{"--flag", "vesko://open/once"}, "/once"},
        {{"VESKO://open/upper"}, "/upper"},  // only the service's check takes it
        // Not UTF-8: forwarded lossily (the server hands paths over decoded).
        {{"vesko://open/bad\xff"}, "/bad\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "<no arguments>" : c.arguments.back());
        const auto started = std::chrono::steady_clock::now();
        // The wait may take 20 s, but the check below requires the launch to end within 10 s.
        ProcessResult later = start(c.arguments)->wait(20s);
        expect_clean_exit(later);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        // The no-argument case forwards no link, so there is no request to wait for.
        if (c.path) {
            EXPECT_TRUE(spin_until([&] { return count(*c.path) > 0; })) << testing::PrintToString(paths());
        }
        // Gives a stray second window or a change of owner time to appear before the counts are
        // checked.
        spin_for(500ms);
        EXPECT_EQ(find_x_windows("Vesko").size(), 1u);
        EXPECT_EQ(m_bus.owner_pid(kName), unsigned(first->pid()));
    }
    // The link among other arguments was followed once; the first launch's
    // never.
    EXPECT_EQ(count("/once"), 1u);
    // The first launch owns the name itself, so its own argument is never delivered as a forwarded
    // link.
    EXPECT_EQ(count("/first"), 0u);
}

// Processes of the web engine whose parent is `parent`.
std::vector<int> web_processes_of(int parent)
{
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // Entries that are not process ids, such as "self" or "meminfo", give 0 and are skipped.
        int pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        std::ifstream file(entry.path() / "stat");
        // A process that exited meanwhile leaves this empty, and the checks below then skip it.
        std::string stat((std::istreambuf_iterator<char>(file)), {});
        // The command name sits in parentheses and may itself hold spaces or ')'. Searching for
        // the last ')' finds its real end, and state and ppid follow after ") ".
        auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size())
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        // Keeps only children of `parent` whose command name begins with "WebKit".
        if (ppid == parent && stat.compare(open + 1, 6, "WebKit") == 0)
            found.push_back(pid);
    }
    return found;
}

TEST_F(SingleInstance, ALaterLaunchEndsWithoutStartingAWebProcess)
{
    auto first = start();
    ASSERT_TRUE(becomes_running(*first)) << first->wait(1ms).stderr_text;

    // As a subreaper, this test inherits whatever the later launch leaves
    // behind, so a web process it started cannot slip away unseen (it would
    // outlive the launch and open the running instance's cookie store).
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ProcessResult later = start({"vesko://open/later"})->wait(20s);
    std::vector<int> left = web_processes_of(int(getpid()));
    // Subreaping is turned off before the scan's results are dealt with, so later tests do not
    // inherit orphans.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    // Leftovers are killed and reaped before any expectation, so a failing check cannot leave them
    // running.
    for (int pid : left) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    expect_clean_exit(later);
    EXPECT_EQ(left.size(), 0u);
    EXPECT_TRUE(spin_until([&] { return count("/later") > 0; })) << testing::PrintToString(paths());
}

TEST_F(SingleInstance, CallsOfWrongTypesOrBeyondTheLimitsGetErrorsAndTheInstanceKeepsServing)
{
    auto shell = start();
    ASSERT_TRUE(becomes_running(*shell)) << shell->wait(1ms).stderr_text;

    g_autoptr(GVariant) xml_reply = g_dbus_connection_call_sync(m_bus.connection(), kName, kPath,
        "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(xml_reply, nullptr);
    const char* xml = nullptr;
    g_variant_get(xml_reply, "(&s)", &xml);
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(xml, nullptr);
    ASSERT_NE(node, nullptr) << xml;
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, kInterface);
    ASSERT_NE(info, nullptr) << xml;
    // The method and argument arrays are null-terminated, so a null second entry means exactly one
    // method and exactly two arguments.
    ASSERT_NE(info->methods[0], nullptr);
    EXPECT_EQ(info->methods[1], nullptr);
    GDBusMethodInfo* method = info->methods[0];
    EXPECT_STREQ(method->name, "ExecuteCallback");
    ASSERT_NE(method->in_args[0], nullptr);
    ASSERT_NE(method->in_args[1], nullptr);
    EXPECT_EQ(method->in_args[2], nullptr);
    EXPECT_STREQ(method->in_args[0]->name, "argv");
    EXPECT_STREQ(method->in_args[0]->signature, "as");
    EXPECT_STREQ(method->in_args[1]->name, "cwd");
    EXPECT_STREQ(method->in_args[1]->signature, "s");
    // ExecuteCallback returns nothing: either there is no out-argument array or it is empty.
    EXPECT_TRUE(!method->out_args || !method->out_args[0]);

    const std::string invalid = "org.freedesktop.DBus.Error.InvalidArgs";
    const std::string limits = "org.freedesktop.DBus.Error.LimitsExceeded";
    // 257 elements of "x", used below as an argv that is too long.
    std::vector<std::string> many(257, "x");
    // The first four have the wrong shape: one string, two strings, an extra integer, and no tuple
    // at all. These must give InvalidArgs. The last three stay well-formed but are too large: 257
    // arguments, one 70 KiB argument, or a 70 KiB cwd. These must give LimitsExceeded.
    const std::pair<GVariant*, std::string> calls[] = {
        {g_variant_new("(s)", "vesko://open/x"), invalid},
        {g_variant_new("(ss)", "vesko-desktop", "/"), invalid},
        {g_variant_new_parsed("(@as ['vesko-desktop'], '/', 1)"), invalid},
        {nullptr, invalid},
        {launch(many), limits},
        {launch({"vesko-desktop", std::string(70 * 1024, 'a')}), limits},
        {launch({"vesko-desktop"}, std::string(70 * 1024, 'c')), limits},
    };
    for (const auto& [parameters, error] : calls)
        EXPECT_EQ(m_bus.execute_callback(parameters), error);

    // After all the refused calls, a well-formed call still succeeds and its link is followed by
    // the same owner.
    EXPECT_EQ(m_bus.execute_callback(launch({"vesko-desktop", "vesko://open/after"})), "");
    EXPECT_TRUE(spin_until([&] { return count("/after") > 0; })) << testing::PrintToString(paths());
    EXPECT_EQ(m_bus.owner_pid(kName), unsigned(shell->pid()));
}

TEST_F(SingleInstance, TheNextLaunchTakesOverWhenTheRunningOneIsGone)
{
    auto killed = start();
    ASSERT_TRUE(becomes_running(*killed)) << killed->wait(1ms).stderr_text;
    kill(killed->pid(), SIGKILL);
    // Reaping the killed shell ensures its connection is gone before the next launch tries for the
    // name.
    killed->wait(10s);

    // The bus freed the name with the dead connection.
    auto second = start();
    // The killed shell's /dashboard request is excluded by passing the current count.
    ASSERT_TRUE(becomes_running(*second, count("/dashboard"))) << second->wait(1ms).stderr_text;
    std::vector<unsigned long> windows;
    ASSERT_TRUE(spin_until([&] { return (windows = find_x_windows("Vesko")).size() == 1; }));
    // Closing through the window, not a signal, is the path whose exit must be clean and release
    // the name.
    request_x_close(windows.front());
    ProcessResult closed = second->wait(20s);
    EXPECT_TRUE(closed.exited);
    EXPECT_EQ(closed.exit_status, 0);

    // Released at exit: the next launch is the running one.
    auto third = start({"vesko://open/ignored"});
    ASSERT_TRUE(becomes_running(*third, count("/dashboard"))) << third->wait(1ms).stderr_text;
    // The third launch becomes the running instance itself, so its argument is not followed as a
    // link.
    EXPECT_EQ(count("/ignored"), 0u);
}

// The whole road of a link: the page navigates to vesko:, the shell refuses it
// and hands it to the desktop, the desktop starts the program through the
// packaged desktop entry, and that launch ends in the running shell.
TEST_F(SingleInstance, AVeskoLinkOpenedOnTheDesktopEndsInTheRunningShell)
{
    DesktopHandlers handlers(m_home.path());
    // The real packaged entry is checked to claim the vesko scheme and then registered as its
    // handler in the test home.
    std::ifstream entry(source_dir() / "packaging" / "Vesko.desktop");
    std::stringstream text;
    text << entry.rdbuf();
    ASSERT_NE(text.str().find("MimeType=x-scheme-handler/vesko;"), std::string::npos);
    handlers.add_entry("Vesko.desktop", text.str(), {"vesko"});

    std::mutex mutex;
    bool clicked = false;
    m_page = [&](const std::string& path) {
        std::lock_guard lock(mutex);
        // Only the first /dashboard request gets the clicking page. std::exchange marks it as
        // served, so later loads cannot click again.
        if (path != "/dashboard" || std::exchange(clicked, true))
            return dashboard_html();
        return std::string("<a id=l href='vesko://open/clicked?from=desktop'>x</a>"
                           "<script>setTimeout(() => document.getElementById('l').click(), 50)</script>");
    };
    // The entry starts "vesko-desktop" from PATH.
    const std::string path = fs::path(vesko_binary()).parent_path().string() + ":" + g_getenv("PATH");
    auto shell = start({}, {{"PATH", path}});
    ASSERT_TRUE(becomes_running(*shell)) << shell->wait(1ms).stderr_text;
    // The request for "/clicked?from=desktop" shows the link went through the desktop and came
    // back to the running shell.
    EXPECT_TRUE(spin_until([&] { return count("/clicked?from=desktop") > 0; }, 20s))
        << testing::PrintToString(paths()) << shell->wait(1ms).stderr_text;
    spin_for(300ms);
    EXPECT_EQ(find_x_windows("Vesko").size(), 1u);
    EXPECT_EQ(m_bus.owner_pid(kName), unsigned(shell->pid()));
}

TEST_F(SingleInstance, BuildsWithAnotherIdentifierNeverForwardToEachOther)
{
    // A second Application in this process, with another identifier, and its own single-instance
    // service on the private bus.
    core::ConfigRecord config = core::make_config();
    config.identifier = "ai.vesko.other-build";
    core::Application other(std::move(config));
    // Counts every call into the in-process service's callback.
    int forwarded = 0;
    auto service = std::make_unique<links::SingleInstanceService>(
        [&](core::AppHandle, const std::vector<std::string>&, const std::string&) { ++forwarded; });
    ASSERT_TRUE(service->init(other.handle(), nullptr));
    EXPECT_TRUE(service->is_running_instance());
    // The other identifier gives the name "ai.vesko.other-build.SingleInstance", owned by this
    // test process.
    EXPECT_EQ(m_bus.owner_pid("ai.vesko.other-build.SingleInstance"), unsigned(getpid()));

    auto shell = start({"vesko://open/x"});
    // The built shell still becomes running despite the other name being held, because the names
    // differ.
    EXPECT_TRUE(becomes_running(*shell)) << shell->wait(1ms).stderr_text;
    spin_for(300ms);
    EXPECT_EQ(forwarded, 0);

    // The other build's own later launches do reach it, at its own path (the
    // service answers on this thread's main context, hence the async call).
    bool answered = false;
    // The object path comes from the identifier: "ai.vesko.other-build" gives
    // "/ai/vesko/other_build/SingleInstance". `answered` is set only in the reply callback.
    g_dbus_connection_call(m_bus.connection(), "ai.vesko.other-build.SingleInstance",
        "/ai/vesko/other_build/SingleInstance", kInterface, "ExecuteCallback", launch({"other"}), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer done) {
            g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            *static_cast<bool*>(done) = reply != nullptr;
        },
        &answered);
    EXPECT_TRUE(spin_until([&] { return answered; }));
    EXPECT_EQ(forwarded, 1);
}

TEST_F(SingleInstance, WithoutASessionBusEveryLaunchRunsOnItsOwn)
{
    // One address names a socket with no daemon behind it, and the other cannot be parsed. Both
    // shells must fall back to running alone.
    auto first = start({}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_home.path() / "nobus").string()}});
    auto second = start({}, {{"DBUS_SESSION_BUS_ADDRESS", "not an address"}});
    // Two /dashboard requests and two windows show that neither launch forwarded to the other.
    ASSERT_TRUE(spin_until([&] { return count("/dashboard") >= 2 && find_x_windows("Vesko").size() == 2; }, 20s))
        << testing::PrintToString(paths());
    spin_for(300ms);
    // Neither shell reached the private bus, so the name stays unowned there.
    EXPECT_EQ(m_bus.owner_pid(kName), 0u);
    ProcessResult unreachable = first->wait(1ms);
    ProcessResult malformed = second->wait(1ms);
    EXPECT_NE(unreachable.stderr_text.find("single instance unavailable, running on its own: "), std::string::npos)
        << unreachable.stderr_text;
    EXPECT_NE(malformed.stderr_text.find("single instance unavailable, running on its own: "), std::string::npos)
        << malformed.stderr_text;
}

} // namespace
} // namespace vesko::test
