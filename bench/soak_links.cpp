// Second launches with links against the built shell on the session bus:
// one instance runs on a loopback workspace, then `vesko-desktop
// vesko://open/soak/<n>` is launched again and again, each after the one
// before has exited. Each launch must exit 0 and the instance's main window
// must load the link's page: the loopback server sees every target, in
// order. For each launch: launch to exit, and launch to the instance's
// request for the target; against two floors started in alternation with
// the launches: `/bin/true`, and `gdbus` pinging the instance's bus name
// (a bare D-Bus round trip from a new process). The PSS of the instance and
// its WebKit processes is read before the first launch and after the last.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- ./bench/bench_soak_links [launches]
//
// Exits 1 when a launch fails, a link is not followed, or the instance does
// not end cleanly.

#include "Measure.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace vesko::test;
using namespace vesko::bench;
using Clock = std::chrono::steady_clock;

constexpr const char* kName = "ai.vesko.desktop.SingleInstance";
constexpr const char* kPath = "/ai/vesko/desktop/SingleInstance";

struct Run {
    double ms = 0;
    int status = -1;  // the wait status
};

// Launch to exit of the process itself: output goes to /dev/null, so that a
// process it leaves behind holding a pipe does not count.
Run run(std::vector<std::string> argv)
{
    std::vector<char*> c_argv;
    for (auto& a : argv)
        c_argv.push_back(a.data());
    c_argv.push_back(nullptr);
    Run result;
    GPid pid = 0;
    auto start = Clock::now();
    if (!g_spawn_async(nullptr, c_argv.data(), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL
                | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &pid, nullptr))
        return result;
    waitpid(pid, &result.status, 0);
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const int launches = argc > 1 ? std::atoi(argv[1]) : 50;
    if (!init_gtk()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus || name_has_owner(bus, kName)) {
        std::fprintf(stderr, "needs a private session bus (run under dbus-run-session)\n");
        return 1;
    }

    TempHome home;
    std::mutex lock;
    std::vector<std::pair<std::string, Clock::time_point>> seen;
    LoopbackServer server([&](const HttpRequest& request) {
        std::lock_guard guard(lock);
        seen.emplace_back(request.path, Clock::now());
        return HttpResponse {200, "text/html", "<p>workspace</p>", {}};
    });
    auto seen_at = [&](const std::string& path) -> std::optional<Clock::time_point> {
        std::lock_guard guard(lock);
        for (const auto& [p, when] : seen)
            if (p == path)
                return when;
        return std::nullopt;
    };

    Process instance({BENCH_SHELL}, {{"VESKO_DESKTOP_URL", server.url("/dashboard")}});
    if (!spin_until([&] { return name_has_owner(bus, kName) && seen_at("/dashboard"); }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "the instance did not start: %s\n",
            instance.wait(std::chrono::milliseconds(1)).stderr_text.c_str());
        return 1;
    }
    spin_for(std::chrono::seconds(3));
    const double pss_before = pss_mib(instance.pid());

    bool failed = false;
    std::vector<double> true_ms, gdbus_ms, exit_ms, request_ms;
    for (int i = 0; i < launches; ++i) {
        true_ms.push_back(run({"/bin/true"}).ms);
        Run ping = run({"gdbus", "call", "--session", "--dest", kName, "--object-path", kPath, "--method",
            "org.freedesktop.DBus.Peer.Ping"});
        if (ping.status != 0) {
            std::fprintf(stderr, "gdbus ping failed: wait status %d\n", ping.status);
            return 1;
        }
        gdbus_ms.push_back(ping.ms);

        const std::string target = "/soak/" + std::to_string(i);
        auto start = Clock::now();
        Run launch = run({BENCH_SHELL, "vesko://open" + target});
        exit_ms.push_back(launch.ms);
        if (launch.status != 0) {
            std::fprintf(stderr, "launch %d: wait status %d\n", i, launch.status);
            failed = true;
        }
        if (!spin_until([&] { return seen_at(target).has_value(); }, std::chrono::seconds(20))) {
            std::fprintf(stderr, "launch %d: the instance never loaded %s\n", i, target.c_str());
            failed = true;
            continue;
        }
        request_ms.push_back(std::chrono::duration<double, std::milli>(*seen_at(target) - start).count());
    }
    spin_for(std::chrono::seconds(5));
    const double pss_after = pss_mib(instance.pid());

    // Each link's page is asked for in launch order (a link may be loaded
    // twice in a row: the instance follows it from both of its routes).
    std::vector<std::string> order;
    {
        std::lock_guard guard(lock);
        for (const auto& [path, when] : seen)
            if (path.starts_with("/soak/") && (order.empty() || order.back() != path))
                order.push_back(path);
    }
    for (int i = 0; i < launches; ++i)
        if (size_t(i) >= order.size() || order[size_t(i)] != "/soak/" + std::to_string(i)) {
            std::fprintf(stderr, "links out of order from launch %d\n", i);
            failed = true;
            break;
        }

    auto max = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
    std::printf("%d second launches with a link, one after another, against the running shell\n", launches);
    std::printf("%-44s %10s %10s\n", "", "median ms", "max ms");
    std::printf("%-44s %10.1f %10.1f\n", "second launch: launch to exit", median(exit_ms), max(exit_ms));
    std::printf("%-44s %10.1f %10.1f\n", "second launch: launch to the link's request", median(request_ms),
        max(request_ms));
    std::printf("%-44s %10.1f %10.1f\n", "floor: /bin/true", median(true_ms), max(true_ms));
    std::printf("%-44s %10.1f %10.1f\n", "floor: gdbus ping of the instance", median(gdbus_ms), max(gdbus_ms));
    std::printf("launch to exit / gdbus floor: %.2f\n", median(exit_ms) / median(gdbus_ms));
    std::printf("links followed in order: %zu of %d\n", std::min(order.size(), size_t(launches)), launches);
    std::printf("instance PSS (with its WebKit processes): %.1f MiB before, %.1f MiB 5 s after the last\n", pss_before,
        pss_after);

    std::vector<unsigned long> windows = find_x_windows("Vesko");
    if (windows.size() == 1)
        request_x_close(windows.front());
    else
        kill(instance.pid(), SIGTERM);
    ProcessResult end = instance.wait(std::chrono::seconds(20));
    if (!end.exited || end.exit_status != 0 || end.stderr_text.find("CRITICAL") != std::string::npos) {
        std::fprintf(stderr, "the instance did not end cleanly (status %d, signal %d)\n%s", end.exit_status,
            end.signal, end.stderr_text.c_str());
        failed = true;
    }
    return failed ? 1 : 0;
}
