// Bridge burst against the built shell: its workspace page (a loopback
// server) fires a burst of page calls without waiting, all promises started
// at once and then awaited, for a few rounds. Half the calls are
// `set_unread` with the call's number as the count (answered with null), the
// other half name a command that does not exist and carry the call's number
// in the name (answered "Command soak_<n> not found"), so each answer shows
// that it reached the right call. A probe call (`set_unread`) is started once
// the burst is in flight; its round trip is set against the same probe on the
// idle shell. The PSS of the shell and its WebKit processes is read before
// each burst, every 100 ms during it (the peak) and a few seconds after.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- ./bench/bench_soak_bridge [calls] [rounds]
//
// Exits 1 when a call is not answered, is answered wrongly, or the shell
// does not end cleanly.

#include "Measure.h"
#include "support/TestSupport.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace vesko::test;
using namespace vesko::bench;
using nlohmann::json;

// The page waits for "/go" to answer its round number before each burst, so
// that the benchmark reads memory on a quiet shell first.
std::string page(int calls, int rounds)
{
    return R"(<!doctype html><script>
const CALLS = )" + std::to_string(calls) + ", ROUNDS = " + std::to_string(rounds) + R"(;
const invoke = window.__SHELL_INTERNALS__.invoke;
const report = (path, what) => fetch(path, {method: 'POST', body: JSON.stringify(what)});
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function probe() {
  const start = performance.now();
  await invoke('set_unread', {count: 0});
  return performance.now() - start;
}
const expected = (i) => i % 2 ? ['rejected', 'Command soak_' + i + ' not found'] : ['resolved', null];
addEventListener('load', async () => {
  const idle = [];
  for (let i = 0; i < 200; i++)
    idle.push(await probe());
  await report('/idle', idle);
  for (let round = 1; round <= ROUNDS; round++) {
    while ((await (await fetch('/go')).text()) !== String(round))
      await sleep(50);
    let settled = 0;
    const start = performance.now();
    const calls = [];
    for (let i = 0; i < CALLS; i++) {
      const call = i % 2 ? invoke('soak_' + i) : invoke('set_unread', {count: i});
      calls.push(call.then((v) => ['resolved', v], (e) => ['rejected', e]).finally(() => settled++));
    }
    // The probe starts once the whole burst is in flight.
    const probeMs = await new Promise((resolve) => setTimeout(() => probe().then(resolve), 0));
    const timeout = sleep(60000).then(() => null);
    const answers = await Promise.race([Promise.all(calls), timeout]);
    const burstMs = performance.now() - start;
    if (!answers) {
      await report('/burst', {round, settled, right: 0, wrong: [], probeMs, burstMs, hung: true});
      return;
    }
    let right = 0;
    const wrong = [];
    answers.forEach((answer, i) => {
      if (JSON.stringify(answer) === JSON.stringify(expected(i)))
        right++;
      else if (wrong.length < 5)
        wrong.push([i, answer]);
    });
    await report('/burst', {round, settled, right, wrong, probeMs, burstMs, hung: false});
  }
});
</script><p>workspace</p>)";
}

struct Round {
    double before = 0, peak = 0, after = 0;
    json result;
};

} // namespace

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string html = page(calls, rounds);

    TempHome home;
    std::atomic<int> go {0};
    std::mutex lock;
    json idle;
    std::vector<json> bursts;
    LoopbackServer server([&](const HttpRequest& request) {
        if (request.path == "/go")
            return HttpResponse {200, "text/plain", std::to_string(go.load()), {}};
        if (request.path == "/idle" || request.path == "/burst") {
            std::lock_guard guard(lock);
            json body = json::parse(request.body, nullptr, false);
            if (request.path == "/idle")
                idle = body;
            else
                bursts.push_back(body);
            return HttpResponse {204, "text/plain", "", {}};
        }
        return HttpResponse {200, "text/html", html, {}};
    });
    Process shell({BENCH_SHELL}, {{"VESKO_DESKTOP_URL", server.url("/dashboard")}});
    const int pid = shell.pid();

    auto got_idle = [&] {
        std::lock_guard guard(lock);
        return !idle.is_null();
    };
    if (!spin_until(got_idle, std::chrono::seconds(60))) {
        std::fprintf(stderr, "the page did not start: %s\n", shell.wait(std::chrono::milliseconds(1)).stderr_text.c_str());
        return 1;
    }
    std::vector<double> idle_ms;
    for (const json& ms : idle)
        idle_ms.push_back(ms.get<double>());

    bool failed = false;
    std::vector<Round> results;
    for (int round = 1; round <= rounds; ++round) {
        spin_for(std::chrono::seconds(2));
        Round r;
        r.before = pss_mib(pid);
        r.peak = r.before;
        go = round;
        auto done = [&] {
            std::lock_guard guard(lock);
            return bursts.size() == size_t(round);
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            spin_for(std::chrono::milliseconds(100));
            r.peak = std::max(r.peak, pss_mib(pid));
        }
        if (!done()) {
            std::fprintf(stderr, "round %d: the page never reported (the shell hung or crashed)\n", round);
            return 1;
        }
        spin_for(std::chrono::seconds(5));
        r.after = pss_mib(pid);
        {
            std::lock_guard guard(lock);
            r.result = bursts.back();
        }
        if (r.result["hung"].get<bool>() || r.result["right"].get<int>() != calls) {
            std::fprintf(stderr, "round %d: %s\n", round, r.result.dump().c_str());
            failed = true;
        }
        results.push_back(r);
    }

    std::printf("bridge burst: %d calls without waiting, %d rounds, against the built shell\n", calls, rounds);
    std::printf("probe round trip on the idle shell: mean %.2f ms of %zu sequential probes\n", mean(idle_ms), idle_ms.size());
    std::printf("%-6s %10s %10s %12s %12s %11s %10s %11s\n", "round", "answered", "right", "burst (ms)",
        "probe (ms)", "PSS before", "peak", "5 s after");
    for (size_t i = 0; i < results.size(); ++i) {
        const Round& r = results[i];
        std::printf("%-6zu %10d %10d %12.0f %12.0f %11.1f %10.1f %11.1f\n", i + 1, r.result["settled"].get<int>(),
            r.result["right"].get<int>(), r.result["burstMs"].get<double>(), r.result["probeMs"].get<double>(),
            r.before, r.peak, r.after);
    }
    std::printf("(PSS in MiB: the shell and its WebKit processes)\n");

    std::vector<unsigned long> windows = find_x_windows("Vesko");
    if (windows.size() == 1)
        request_x_close(windows.front());
    else
        kill(pid, SIGTERM);
    ProcessResult end = shell.wait(std::chrono::seconds(20));
    if (!end.exited || end.exit_status != 0 || end.stderr_text.find("CRITICAL") != std::string::npos) {
        std::fprintf(stderr, "the shell did not end cleanly (status %d, signal %d)\n%s", end.exit_status, end.signal,
            end.stderr_text.c_str());
        failed = true;
    }
    return failed ? 1 : 0;
}
