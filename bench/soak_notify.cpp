// Notification burst through the assembled shell in this process: the
// service's page (loaded at the service origin in `main`, the only place
// where its notify calls are granted) raises a burst of notifications at
// once, all promises started together and then awaited, for a few rounds.
// python3-dbusmock's notification daemon on the session bus logs every
// Notify call; each round must deliver every notification, once, with its
// own summary. A probe call (`set_unread`) started once the burst is in
// flight is set against the same probe on the idle shell. Memory is the PSS
// of this process (the shell) and its WebKit processes, before each burst,
// every 100 ms until the daemon has every notification (the peak), and a few
// seconds after.
//
// The built executable cannot carry this load: a loopback workspace is not
// the service's origin, so its notify calls are refused.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- ./bench/bench_soak_notify [notifications] [rounds]
//
// Exits 1 when a call is not answered or a notification does not arrive.

#include "Measure.h"
#include "app/Assembly.h"
#include "core/ServiceAddress.h"
#include "support/TestSupport.h"

#include <csignal>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vesko;
using namespace vesko::test;
using namespace vesko::bench;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kDaemonName = "org.freedesktop.Notifications";
constexpr const char* kDaemonPath = "/org/freedesktop/Notifications";
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

// The summaries of the Notify calls the daemon has logged.
std::vector<std::string> delivered(GDBusConnection* bus)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, kDaemonName, kDaemonPath, kMockInterface,
        "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    std::vector<std::string> summaries;
    if (!reply) {
        std::fprintf(stderr, "the daemon's log cannot be read: %s\n", error->message);
        return summaries;
    }
    g_autoptr(GVariantIter) iter = nullptr;
    g_variant_get(reply, "(a(tsav))", &iter);
    guint64 time = 0;
    const gchar* method = nullptr;
    GVariant* args = nullptr;
    while (g_variant_iter_loop(iter, "(t&s@av)", &time, &method, &args)) {
        if (std::string(method) != "Notify" || g_variant_n_children(args) < 4)
            continue;
        g_autoptr(GVariant) boxed = g_variant_get_child_value(args, 3);
        g_autoptr(GVariant) summary = g_variant_get_variant(boxed);
        if (g_variant_is_of_type(summary, G_VARIANT_TYPE_STRING))
            summaries.emplace_back(g_variant_get_string(summary, nullptr));
    }
    return summaries;
}

void clear(GDBusConnection* bus)
{
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, kDaemonName, kDaemonPath, kMockInterface,
        "ClearCalls", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

// Starts `body` as an async function in the page; `*result` gets its JSON
// text when it ends.
void start_js(WebKitWebView* view, const std::string& body, std::optional<std::string>* result)
{
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* out = static_cast<std::optional<std::string>*>(data);
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error);
            if (value && jsc_value_is_string(value)) {
                g_autofree gchar* text = jsc_value_to_string(value);
                *out = text;
            } else {
                *out = std::string("{\"error\": \"script failed\"}");
            }
        },
        result);
}

// Runs the main loop (blocking in poll, so that no nap delays an answer)
// until `tick`, called every `interval`, returns true.
void run_until(const std::function<bool()>& tick, std::chrono::milliseconds interval)
{
    struct Loop {
        GMainLoop* loop;
        const std::function<bool()>* tick;
    } loop {g_main_loop_new(nullptr, FALSE), &tick};
    g_timeout_add(guint(interval.count()), +[](gpointer data) noexcept -> gboolean {
        auto* loop = static_cast<Loop*>(data);
        if (!(*loop->tick)())
            return G_SOURCE_CONTINUE;
        g_main_loop_quit(loop->loop);
        return G_SOURCE_REMOVE;
    }, &loop);
    g_main_loop_run(loop.loop);
    g_main_loop_unref(loop.loop);
}

constexpr const char* kProbe = R"(
const probe = async () => {
  const start = performance.now();
  await window.__SHELL_INTERNALS__.invoke('set_unread', {count: 0});
  return performance.now() - start;
};)";

std::string burst_script(int round, int count)
{
    return std::string(kProbe) + R"(
const ROUND = )" + std::to_string(round) + ", COUNT = " + std::to_string(count) + R"(;
const start = performance.now();
const calls = [];
for (let i = 0; i < COUNT; i++)
  calls.push(window.__SHELL_INTERNALS__.invoke('plugin:notification|notify',
    {options: {title: 'soak ' + ROUND + '-' + i, body: 'notification ' + i}}).then(
      (v) => v === null, () => false));
// The probe starts once the whole burst is in flight.
const probeMs = await new Promise((resolve) => setTimeout(() => probe().then(resolve), 0));
const answers = await Promise.race([Promise.all(calls),
  new Promise((resolve) => setTimeout(() => resolve(null), 60000))]);
return JSON.stringify({answered: answers ? answers.filter((ok) => ok).length : -1,
  burstMs: performance.now() - start, probeMs});)";
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (!init_gtk()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus || name_has_owner(bus, kDaemonName)) {
        std::fprintf(stderr, "needs a private session bus without a notification server (dbus-run-session)\n");
        return 1;
    }
    // Debian's own Python carries dbusmock; the first python3 on PATH may not.
    // Its output goes to /dev/null: it prints a line per call, and a pipe
    // nobody reads would stop it after a few hundred.
    const char* daemon_argv[] = {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", nullptr};
    GPid daemon = 0;
    if (!g_spawn_async(nullptr, const_cast<char**>(daemon_argv), nullptr,
            GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &daemon, nullptr)
        || !spin_until([&] { return name_has_owner(bus, kDaemonName); })) {
        std::fprintf(stderr, "no notification daemon\n");
        return 1;
    }
    struct StopDaemon {
        GPid pid;
        ~StopDaemon() { kill(pid, SIGTERM); }
    } stop_daemon {daemon};

    TempHome home;
    LoopbackServer server([](const HttpRequest&) { return HttpResponse {200, "text/html", "<p>dashboard</p>", {}}; });
    ScopedEnv address {core::kServiceAddressVariable, server.url("/dashboard")};
    auto app = app::assemble({});
    if (!app->start())
        return 1;
    WebKitWebView* view = app->window("main")->web_view();
    const std::string service_page = std::string(core::service_origin()) + "/dashboard";
    if (!load_html(view, "<p>dashboard</p>", service_page) || !spin_until([&] {
            const char* uri = webkit_web_view_get_uri(view);
            return !webkit_web_view_is_loading(view) && uri && service_page == uri;
        })) {
        std::fprintf(stderr, "the service page did not load\n");
        return 1;
    }
    const int self = int(getpid());
    const std::set<int> skip {int(daemon)};

    std::optional<std::string> idle;
    start_js(view, std::string(kProbe) + R"(
const all = [];
for (let i = 0; i < 200; i++)
  all.push(await probe());
return JSON.stringify(all);)", &idle);
    auto idle_deadline = Clock::now() + std::chrono::seconds(60);
    run_until([&] { return idle.has_value() || Clock::now() > idle_deadline; }, std::chrono::milliseconds(10));
    json idle_json = idle ? json::parse(*idle, nullptr, false) : json();
    if (!idle_json.is_array()) {
        std::fprintf(stderr, "idle probe failed: %s\n", idle ? idle->c_str() : "no answer");
        return 1;
    }
    std::vector<double> idle_ms;
    for (const json& ms : idle_json)
        idle_ms.push_back(ms.get<double>());

    struct Round {
        double before = 0, peak = 0, after = 0, delivered_ms = 0;
        size_t delivered = 0, distinct = 0;
        json result;
    };
    bool failed = false;
    std::vector<Round> results;
    for (int round = 1; round <= rounds; ++round) {
        clear(bus);
        spin_for(std::chrono::seconds(2));
        Round r;
        r.before = r.peak = pss_mib(self, skip);
        std::optional<std::string> text;
        auto start = Clock::now();
        start_js(view, burst_script(round, count), &text);
        std::vector<std::string> got;
        auto deadline = start + std::chrono::seconds(120);
        auto next_count = start;
        run_until([&] {
            r.peak = std::max(r.peak, pss_mib(self, skip));
            if (text && Clock::now() >= next_count) {
                got = delivered(bus);
                next_count = Clock::now() + std::chrono::milliseconds(500);
                if (got.size() >= size_t(count))
                    return true;
            }
            return Clock::now() > deadline;
        }, std::chrono::milliseconds(100));
        r.delivered_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        spin_for(std::chrono::seconds(5));
        r.after = pss_mib(self, skip);
        got = delivered(bus);
        std::set<std::string> distinct(got.begin(), got.end());
        r.delivered = got.size();
        r.distinct = 0;
        for (int i = 0; i < count; ++i)
            r.distinct += distinct.contains("soak " + std::to_string(round) + "-" + std::to_string(i)) ? 1 : 0;
        r.result = text ? json::parse(*text, nullptr, false) : json {{"error", "the burst never ended"}};
        if (!r.result.contains("answered") || r.result["answered"] != count || r.delivered != size_t(count)
            || r.distinct != size_t(count)) {
            std::fprintf(stderr, "round %d: %s, %zu delivered, %zu of them distinct and expected\n", round,
                r.result.dump().c_str(), r.delivered, r.distinct);
            failed = true;
        }
        results.push_back(r);
        if (!text)
            break;
    }

    std::printf("notification burst: %d notify calls without waiting, %d rounds, in-process shell, dbusmock server\n",
        count, rounds);
    std::printf("probe round trip on the idle shell: mean %.2f ms of %zu sequential probes\n", mean(idle_ms), idle_ms.size());
    std::printf("%-6s %9s %10s %11s %11s %11s %11s %10s %10s\n", "round", "answered", "delivered", "answers ms",
        "probe ms", "all in (ms)", "PSS before", "peak", "5 s after");
    for (size_t i = 0; i < results.size(); ++i) {
        const Round& r = results[i];
        auto number = [&](const char* key) {
            return r.result.contains(key) && r.result[key].is_number() ? r.result[key].get<double>() : -1.0;
        };
        std::printf("%-6zu %9.0f %10zu %11.0f %11.0f %11.0f %11.1f %10.1f %10.1f\n", i + 1, number("answered"),
            r.delivered, number("burstMs"), number("probeMs"), r.delivered_ms, r.before, r.peak, r.after);
    }
    std::printf("(all in: burst start until the daemon had logged every notification, read every 0.5 s;"
                " PSS in MiB: the shell and its WebKit processes)\n");
    return failed ? 1 : 0;
}
