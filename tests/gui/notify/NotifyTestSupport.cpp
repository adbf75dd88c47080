/*
 * Builds the one application that the notification and badge tests share, plus the helpers that
 * drive its windows and watch the session bus. app() makes it on its first call: a temporary home,
 * a loopback server that answers every request with a small page, and the service address variable
 * pointing at that server are set up before the application is assembled and started. load, js and
 * call act on a window's web view. test_bus is a separate bus connection, and NotificationDaemon
 * runs the dbusmock notification template and reads back the calls it recorded through the mock
 * interface.
 */
#include "NotifyTestSupport.h"

#include "app/Assembly.h"
#include "core/Config.h"
#include "core/ServiceAddress.h"

#include <stdexcept>

namespace vesko::notify::testing {

namespace {

constexpr const char* kDaemonName = "org.freedesktop.Notifications";
constexpr const char* kDaemonPath = "/org/freedesktop/Notifications";
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

const std::string kPage = "<!doctype html><html><body><p>page</p></body></html>";

core::Application* make_app()
{
    EXPECT_TRUE(init_gtk());
    // These are function-local statics, so they are made once and last until the process exits,
    // which keeps them alive as long as the application.
    static TempHome home;
    static LoopbackServer server {[](const HttpRequest&) {
        return HttpResponse {200, "text/html", "<p>dashboard</p>", {}};
    }};
    // The variable is set before assemble runs.
    static ScopedEnv address {core::kServiceAddressVariable, server.url("/dashboard")};
    // Calling release gives up ownership, so the application is never deleted.
    auto* made = app::assemble({}).release();  // lives until the process ends
    EXPECT_TRUE(made->start());
    return made;
}

} // namespace

core::Application& app()
{
    // make_app runs only on the first call, and every later call returns the same instance.
    static core::Application* instance = make_app();
    return *instance;
}

core::Window& window(const std::string& label)
{
    return window_in(app(), label);
}

std::string service_page()
{
    return std::string(core::service_origin()) + "/dashboard";
}

void load(const std::string& label, const std::string& base)
{
    WebKitWebView* view = window(label).web_view();
    ASSERT_TRUE(load_html(view, kPage, base));
    // This waits for the load of base itself, comparing the URI, rather than for whatever load
    // happens to finish first.
    ASSERT_TRUE(spin_until([&] {
        const char* uri = webkit_web_view_get_uri(view);
        return !webkit_web_view_is_loading(view) && uri && base == uri;
    })) << base;
}

json js(const std::string& label, const std::string& body)
{
    auto result = run_js(window(label).web_view(), body);
    // A script failure comes back as {"js_error": message}, so tests can compare it like any other
    // result.
    if (!result)
        return json {{"js_error", result.error().message}};
    return *result;
}

json call(const std::string& label, const std::string& cmd, const std::string& args)
{
    // dump() writes cmd as a quoted, escaped string literal, while args is pasted in raw as a
    // script expression; e.g. set_unread with "{count: 5}" becomes invoke("set_unread", {count:
    // 5}).
    return js(label,
        "try { return {ok: await window.__SHELL_INTERNALS__.invoke(" + json(cmd).dump() + ", " + args
            + ")}; } catch (e) { return {error: e}; }");
}

GDBusConnection* test_bus()
{
    static GDBusConnection* bus = [] {
        g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // This opens a new connection and registers it with the bus, so it has its own unique name
        // and is not the application's shared connection.
        return g_dbus_connection_new_for_address_sync(address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }();
    return bus;
}

NotificationDaemon::NotificationDaemon()
{
    // Debian's own Python carries dbusmock; the first python3 on PATH may not.
    m_process = std::make_unique<Process>(
        std::vector<std::string> {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"});
    // If the daemon's well-known name never gets an owner, the constructor throws with the
    // process's stderr.
    if (!spin_until([] { return name_has_owner(test_bus(), kDaemonName); }))
        throw std::runtime_error("no notification daemon: " + m_process->wait(1ms).stderr_text);
}

NotificationDaemon::~NotificationDaemon() = default;

std::vector<std::string> NotificationDaemon::notify_calls() const
{
    // GetCalls returns each recorded call as (timestamp, method name, arguments). On a failed or
    // mistyped reply, an empty list is returned.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(test_bus(), kDaemonName, kDaemonPath, kMockInterface,
        "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    std::vector<std::string> calls;
    if (!reply)
        return calls;
    g_autoptr(GVariantIter) iter = nullptr;
    g_variant_get(reply, "(a(tsav))", &iter);
    guint64 time = 0;
    const gchar* method = nullptr;
    GVariant* args = nullptr;
    // g_variant_iter_loop frees the values of the previous pass itself, so method and args need no
    // freeing here.
    while (g_variant_iter_loop(iter, "(t&s@av)", &time, &method, &args)) {
        if (std::string(method) == "Notify") {
            // Printing with type annotations gives the form that notify_args builds, e.g. <uint32
            // 0>.
            g_autofree gchar* text = g_variant_print(args, TRUE);
            calls.emplace_back(text);
        }
    }
    return calls;
}

void NotificationDaemon::clear_calls() const
{
    // The reply is dropped; only the effect on the mock matters.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(test_bus(), kDaemonName, kDaemonPath, kMockInterface,
        "ClearCalls", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

} // namespace vesko::notify::testing
