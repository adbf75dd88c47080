// Sequential page-to-shell round trips per second: `set_unread` through the
// bridge (scheme transport, and the message-handler fallback of a page whose
// policy blocks the scheme), beside two floors measured in the same run: a
// bare script-message post answered with evaluate_javascript, and a bare
// fetch POST to a custom scheme answered at once.
//
//   xvfb-run -a dbus-run-session -- ./bench/bench_bridge [round trips]

#include "app/Assembly.h"
#include "core/ServiceAddress.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace vesko;
using namespace vesko::test;

// The page may connect only to its own origin, so the bridge's fetch to its scheme is refused and
// invoke has to use the message handler; it is loaded at the same service address as the first
// page.
constexpr const char* kBlockedPage =
    R"(<meta http-equiv="Content-Security-Policy" content="connect-src 'self'"><p>bench</p>)";

// Each "bench" message is answered by calling the page's window.__pong. That call either posts the
// next message or resolves, so one floor round trip is one post plus one script evaluation. The
// evaluation's result and any error are ignored.
void on_ping(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) noexcept
{
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), "window.__pong()", -1, nullptr, nullptr, nullptr,
        nullptr, nullptr);
}

// Every barefetch request gets the same four-byte JSON body "null" at once. The
// Access-Control-Allow-Origin header lets the page, whose origin is another scheme, read the
// answer.
void on_bare_request(WebKitURISchemeRequest* request, gpointer) noexcept
{
    g_autoptr(GInputStream) body = g_memory_input_stream_new_from_data("null", 4, nullptr);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(body, 4);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "application/json");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

// Waits until loading has stopped and the view reports `base` as its URI, so that the next script
// runs in the new page and not the one it replaced. Returns false when load_html fails or
// spin_until gives up.
bool load(WebKitWebView* view, const std::string& html, const std::string& base)
{
    return load_html(view, html, base) && spin_until([&] {
        const char* uri = webkit_web_view_get_uri(view);
        return !webkit_web_view_is_loading(view) && uri && base == uri;
    });
}

// Runs `body` as an async function in the page under a blocking main loop
// (the helpers' spin loop naps between events, which would dominate here).
nlohmann::json run_in_loop(WebKitWebView* view, const std::string& body)
{
    // The callback reaches this stack object through its user-data pointer. That pointer stays
    // valid because g_main_loop_run below blocks until the callback quits the loop.
    struct Run {
        GMainLoop* loop;
        nlohmann::json result;
    } run {g_main_loop_new(nullptr, FALSE), nullptr};
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* run = static_cast<Run*>(data);
            g_autoptr(JSCValue) value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            // A failed call or a non-number result leaves `result` null, which rate reports as a
            // failed measurement.
            if (value && jsc_value_is_number(value))
                run->result = jsc_value_to_double(value);
            g_main_loop_quit(run->loop);
        },
        &run);
    g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);
    return run.result;
}

// Runs `loop` (a JS body that makes `n` sequential round trips) after a
// warm-up, and returns round trips per second as the page measured them.
double rate(WebKitWebView* view, const std::string& loop, int n)
{
    // The 200 untimed trips warm up the path first. performance.now is in milliseconds, hence the
    // factor 1000. Example: with n = 3000 taking 1500 ms, the page returns 3000 * 1000 / 1500 =
    // 2000 per second.
    std::string body = "const run = async (n) => {" + loop + "};"
        "await run(200);"
        "const start = performance.now();"
        "await run(" + std::to_string(n) + ");"
        "return " + std::to_string(n) + " * 1000 / (performance.now() - start);";
    nlohmann::json result = run_in_loop(view, body);
    if (!result.is_number()) {
        std::fprintf(stderr, "measurement failed\n");
        std::exit(1);
    }
    return result.get<double>();
}

} // namespace

int main(int argc, char** argv)
{
    int n = argc > 1 ? std::atoi(argv[1]) : 3000;
    if (!init_gtk()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    TempHome home;
    // Set before assembly, so that service_origin below gives the shell scheme's origin and both
    // test pages are loaded there.
    ScopedEnv address {core::kServiceAddressVariable, "shell://localhost/"};
    auto app = app::assemble({});
    if (!app->start())
        return 1;
    WebKitWebView* view = app->window("main")->web_view();
    std::string service_page = std::string(core::service_origin()) + "/dashboard";

    WebKitWebContext* context = app->web_context();
    // Registered on the context before any page is loaded, and marked secure and CORS-enabled, so
    // that the service page may POST to it and read the JSON answer.
    webkit_web_context_register_uri_scheme(context, "barefetch", on_bare_request, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "barefetch");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
        "barefetch");
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    // The signal detail matches the handler name. Registering the handler is what makes
    // window.webkit.messageHandlers.bench available to pages.
    g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_ping), view);
    webkit_user_content_manager_register_script_message_handler(content, "bench");

    const std::string bridge_loop =
        "for (let i = 0; i < n; i++) await window.__SHELL_INTERNALS__.invoke('set_unread', {count: 1});";
    // `left` counts down from n. Each pong posts the next message, so posts never overlap, and the
    // promise resolves when `left` reaches zero.
    const std::string floor_loop =
        "let left = n;"
        "await new Promise((resolve) => {"
        "  window.__pong = () => { if (--left === 0) resolve(); else window.webkit.messageHandlers.bench.postMessage(left); };"
        "  window.webkit.messageHandlers.bench.postMessage(left);"
        "});";

    const std::string fetch_loop =
        "for (let i = 0; i < n; i++) await (await fetch('barefetch://localhost/x', {method: 'POST', body: '{}',"
        "  headers: {'Content-Type': 'application/json'}})).json();";

    // The three measurements that allow the scheme share this one load. The blocked page then
    // replaces it, so only the fallback measurement runs under the restrictive policy.
    if (!load(view, "<p>bench</p>", service_page))
        return 1;
    double bare_fetch = rate(view, fetch_loop, n);
    double scheme = rate(view, bridge_loop, n);
    double floor = rate(view, floor_loop, n);
    if (!load(view, kBlockedPage, service_page))
        return 1;
    double fallback = rate(view, bridge_loop, n);

    std::printf("round trips per second, %d sequential calls each\n", n);
    std::printf("  invoke('set_unread') over the ipc scheme:      %8.0f /s\n", scheme);
    std::printf("  invoke('set_unread') over the message handler: %8.0f /s\n", fallback);
    std::printf("  floor: bare fetch POST to a custom scheme:     %8.0f /s\n", bare_fetch);
    std::printf("  floor: bare message post + evaluate answer:    %8.0f /s\n", floor);
    // Each ratio sets the bridge's rate against the floor of the transport it used in this run.
    std::printf("  scheme / bare fetch: %.2f   handler / bare message: %.2f\n", scheme / bare_fetch,
        fallback / floor);
    return 0;
}
