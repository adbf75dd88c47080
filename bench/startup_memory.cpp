// Start-up time and memory of the shell against a floor measured in the same
// run (bench_floor_window: one bare WebKitGTK window). For each program, in
// alternating runs: the time from exec to the workspace's first request, the
// time to the page's load event (the page reports it with a request), and the
// total PSS of the program and its WebKit processes a few seconds after load.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- ./bench/bench_startup_memory [runs]

#include "Measure.h"
#include "support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vesko::test;
using vesko::bench::median;
using vesko::bench::pss_mib;
using Clock = std::chrono::steady_clock;

constexpr const char* kPage = R"(<!doctype html><title>Workspace</title><p>workspace</p>
<script>addEventListener('load', () => fetch('/loaded'));</script>)";

struct Sample {
    double first_request_ms = 0;
    double load_ms = 0;
    double pss_mib = 0;
};

Sample measure(const std::string& program)
{
    TempHome home;
    std::atomic<long long> first_request {0}, loaded {0};
    auto since = [](Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    };
    Clock::time_point start;
    LoopbackServer server([&](const HttpRequest& request) {
        if (request.path.rfind("/dashboard", 0) == 0 && first_request == 0)
            first_request = since(start);
        if (request.path == "/loaded" && loaded == 0)
            loaded = since(start);
        return HttpResponse {200, "text/html", kPage, {}};
    });
    start = Clock::now();
    Process process({program}, {{"VESKO_DESKTOP_URL", server.url("/dashboard")}});
    bool done = spin_until([&] { return loaded != 0; }, std::chrono::seconds(30));
    Sample sample;
    if (done) {
        spin_for(std::chrono::seconds(3));
        sample = {first_request / 1000.0, loaded / 1000.0, pss_mib(process.pid())};
    }
    kill(process.pid(), SIGTERM);
    process.wait();
    if (!done)
        std::fprintf(stderr, "%s: the page did not load\n", program.c_str());
    return sample;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::string shell = BENCH_SHELL;
    const std::string floor = BENCH_FLOOR_WINDOW;
    // One unmeasured run each warms the page cache and the fontconfig cache.
    measure(shell);
    measure(floor);

    std::vector<double> shell_first, shell_load, shell_pss, floor_first, floor_load, floor_pss;
    for (int i = 0; i < runs; ++i) {
        Sample s = measure(shell), f = measure(floor);
        shell_first.push_back(s.first_request_ms);
        shell_load.push_back(s.load_ms);
        shell_pss.push_back(s.pss_mib);
        floor_first.push_back(f.first_request_ms);
        floor_load.push_back(f.load_ms);
        floor_pss.push_back(f.pss_mib);
    }
    struct Row {
        const char* what;
        double shell, floor;
    };
    Row rows[] = {
        {"exec to first request (ms)", median(shell_first), median(floor_first)},
        {"exec to load event (ms)", median(shell_load), median(floor_load)},
        {"PSS 3 s after load (MiB)", median(shell_pss), median(floor_pss)},
    };
    std::printf("medians of %d runs each\n%-28s %10s %10s %7s\n", runs, "", "shell", "floor", "ratio");
    for (const Row& row : rows)
        std::printf("%-28s %10.1f %10.1f %7.2f\n", row.what, row.shell, row.floor, row.shell / row.floor);
    return 0;
}
