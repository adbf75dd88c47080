// Start-up time and memory of the shell against a floor measured in the same
// run (bench_floor_window: one bare WebKitGTK window). For each program, in
// alternating runs: the time from exec to the workspace's first request, the
// time to the page's load event (the page reports it with a request), and the
// total PSS of the program and its WebKit processes a few seconds after load.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- ./bench/bench_startup_memory [runs]

#include "support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vesko::test;
using Clock = std::chrono::steady_clock;

constexpr const char* kPage = R"(<!doctype html><title>Workspace</title><p>workspace</p>
<script>addEventListener('load', () => fetch('/loaded'));</script>)";

struct Sample {
    double first_request_ms = 0;
    double load_ms = 0;
    double pss_mib = 0;
};

// The process and every descendant of it.
std::set<int> process_tree(int root)
{
    std::set<int> tree {root};
    bool grew = true;
    while (grew) {
        grew = false;
        DIR* proc = opendir("/proc");
        while (dirent* entry = readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            if (pid <= 0 || tree.contains(pid))
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            auto close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(text.substr(close + 2));
            char state;
            int ppid = 0;
            rest >> state >> ppid;
            if (tree.contains(ppid)) {
                tree.insert(pid);
                grew = true;
            }
        }
        closedir(proc);
    }
    return tree;
}

double pss_mib(int root)
{
    long kib = 0;
    for (int pid : process_tree(root)) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line))
            if (line.rfind("Pss:", 0) == 0)
                kib += std::atol(line.c_str() + 4);
    }
    return kib / 1024.0;
}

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
