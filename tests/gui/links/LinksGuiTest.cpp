// The navigation policy and the opener on real web views: what is refused
// reaches the desktop's handler (a recording one, set up in the test's home)
// and leaves the page where it was; what is allowed loads.

#include "bridge/Bridge.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/ServiceAddress.h"
#include "links/DeepLink.h"
#include "links/DeepLinkService.h"
#include "links/ForwardedLaunch.h"
#include "links/OpenerService.h"
#include "links/WebViewPolicy.h"
#include "support/DesktopHandlers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesko::links {
namespace {

using namespace vesko::test;
using nlohmann::json;

// One home, one set of desktop handlers and one application for the process:
// GLib reads the XDG directories once.
class LinksEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // These objects are never deleted, so they stay valid until the process ends, past every
        // test and the shared application.
        home = new TempHome;
        handlers = new DesktopHandlers(home->path());
        // Recording handlers for these schemes let tests see what was handed to the desktop
        // without launching anything.
        handlers->record({"http", "https", "mailto", "tel", "vesko"});
        // A navigation that wrongly gets through meets this server instead of
        // a name server.
        proxy = new LoopbackServer([](const HttpRequest&) { return HttpResponse {502, "text/plain", "proxy", {}}; });
        // Both spellings are set because programs differ in which one they read.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
            g_setenv(name, proxy->url("").c_str(), TRUE);
        // Loopback is excluded, so the workspace server is reached directly and not through the
        // proxy.
        g_setenv("no_proxy", "127.0.0.1,localhost", TRUE);
        workspace = new LoopbackServer([](const HttpRequest& request) {
            if (request.path == "/redirect")
                return HttpResponse {302, "text/plain", "", {{"Location", "http://redirected.invalid/r"}}};
            // The title is the request path, so a test can tell which page loaded, e.g. "/page".
            return HttpResponse {200, "text/html", "<title>" + request.path + "</title><p>workspace</p>", {}};
        });
        // Points the service address at the workspace server.
        g_setenv(core::kServiceAddressVariable, workspace->url("/dashboard").c_str(), TRUE);
    }

    static inline TempHome* home = nullptr;
    static inline DesktopHandlers* handlers = nullptr;
    static inline LoopbackServer* proxy = nullptr;
    static inline LoopbackServer* workspace = nullptr;
};

// Registered during static initialisation; the variable exists only for that side effect.
[[maybe_unused]] auto* const g_environment = testing::AddGlobalTestEnvironment(new LinksEnvironment);

class LinksGui : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(init_gtk()) << "needs a display";
        // One application is shared by every LinksGui test, so windows persist from test to test.
        s_app = new core::Application(core::make_config());  // lives until the process ends
        bridge::install(*s_app);
        install_navigation_policy(*s_app);
        s_app->add_service(std::make_unique<OpenerService>());
        // The bridge, the navigation policy and the opener are all in place before start.
        ASSERT_TRUE(s_app->start());
    }

    static core::Window& open_window(const std::string& label, const std::string& uri)
    {
        // A window may survive from an earlier test, so an existing label is reused and not
        // created again.
        if (core::Window* existing = s_app->window(label))
            return *existing;
        auto created = s_app->create_window(label, uri);
        // EXPECT and not ASSERT: gtest's ASSERT macros only work in functions returning void.
        EXPECT_TRUE(created);
        return **created;
    }

    static std::string uri_of(core::Window& window)
    {
        // webkit_web_view_get_uri returns null before any load.
        const char* uri = webkit_web_view_get_uri(window.web_view());
        return uri ? uri : "";
    }

    static bool recorded(const std::string& address)
    {
        auto all = LinksEnvironment::handlers->recorded();
        return std::find(all.begin(), all.end(), address) != all.end();
    }

    // Requests for `host` that reached the proxy instead of being refused.
    static size_t proxied(const std::string& host)
    {
        size_t n = 0;
        for (const auto& request : LinksEnvironment::proxy->requests()) {
            auto header = request.headers.find("Host");
            // A proxied request names its target either in the absolute URL of the path or in the
            // Host header.
            bool for_host = request.path.find(host) != std::string::npos
                || (header != request.headers.end() && header->second.find(host) != std::string::npos);
            n += for_host ? 1 : 0;
        }
        return n;
    }

    static inline core::Application* s_app = nullptr;
};

TEST_F(LinksGui, RefusedTopLevelAndFrameNavigationsReachTheOpenerAndLeaveThePage)
{
    LoopbackServer& workspace = *LinksEnvironment::workspace;
    core::Window& main = open_window("main", workspace.url("/page"));
    const std::string page = workspace.url("/page");
    // Cases start only when main sits on the page and has finished loading.
    ASSERT_TRUE(spin_until([&] { return uri_of(main) == page && !webkit_web_view_is_loading(main.web_view()); }));

    struct Case {
        std::string what;
        std::string script;  // run in the page
        std::string refused;  // what the desktop gets
    };
    // Starts with the service host, so anything matching by prefix would let it through.
    const std::string look_alike = "https://" + std::string(core::service_host()) + ".evil.invalid/";
    const Case cases[] = {
        {"top level", "location.href = 'http://top.invalid/x?y=1'", "http://top.invalid/x?y=1"},
        {"a look-alike of the service", "location.href = '" + look_alike + "'", look_alike},
        {"an embedded frame", "const f = document.createElement('iframe'); f.src = 'http://frame.invalid/f';"
                              "document.body.appendChild(f)", "http://frame.invalid/f"},
        {"a redirect", "location.href = '/redirect'", "http://redirected.invalid/r"},
        {"a deep link", "location.href = 'vesko://open/inbox'", "vesko://open/inbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trailing return null gives run_js a value to return.
        ASSERT_TRUE(run_js(main.web_view(), c.script + "; return null"));
        EXPECT_TRUE(spin_until([&] { return recorded(c.refused); }))
            << testing::PrintToString(LinksEnvironment::handlers->recorded());
        // After the handler records the address, a short wait lets any navigation that slipped
        // through take effect before the URL is checked.
        spin_for(200ms);
        EXPECT_EQ(uri_of(main), page);
        auto title = run_js(main.web_view(), "return document.title");
        // The title "/page" shows the document was not replaced.
        EXPECT_EQ(title.value_or("<no page>"), "/page");
    }
    // No refused address reached the proxy, so no request left for those hosts.
    EXPECT_EQ(proxied(".invalid"), 0u);

    // An allowed navigation loads inside and reaches no handler.
    const size_t handed_out = LinksEnvironment::handlers->recorded().size();
    const std::string next = workspace.url("/next?a=1");
    // json dump gives a quoted, escaped JavaScript string literal.
    ASSERT_TRUE(run_js(main.web_view(), "location.href = " + json(next).dump() + "; return null"));
    ASSERT_TRUE(spin_until([&] { return uri_of(main) == next && !webkit_web_view_is_loading(main.web_view()); }));
    EXPECT_EQ(run_js(main.web_view(), "return document.title").value_or(""), "/next?a=1");
    // An about:blank and a data: frame load inside.
    auto frames = run_js(main.web_view(), R"(
        const load = (src) => new Promise((resolve) => {
            const f = document.createElement('iframe');
            f.onload = () => resolve(f.contentDocument ? f.contentDocument.body.textContent : 'opaque');
            f.src = src;
            document.body.appendChild(f);
        });
        return [await load('about:blank'), await load('data:text/html,<p>inline</p>')];)");
    // about:blank has an empty body; the data: frame's document is not reachable from the page, so
    // it reports opaque.
    EXPECT_EQ(frames.value_or(json()), (json {"", "opaque"}));
    spin_for(300ms);
    // Neither the navigation nor the frames reached a handler.
    EXPECT_EQ(LinksEnvironment::handlers->recorded().size(), handed_out);
}

TEST_F(LinksGui, NewWindowRequestsOpenNothing)
{
    core::Window& main = open_window("main", LinksEnvironment::workspace->url("/page"));
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(main.web_view()); }));
    const size_t windows = s_app->windows().size();
    const size_t handed_out = LinksEnvironment::handlers->recorded().size();
    // A refused popup makes window.open return null.
    auto opened = run_js(main.web_view(), "return window.open('http://popup.invalid/') === null");
    EXPECT_EQ(opened.value_or(json()), true);
    spin_for(500ms);
    EXPECT_EQ(s_app->windows().size(), windows);
    EXPECT_EQ(LinksEnvironment::handlers->recorded().size(), handed_out);
}

// Clicks as the page script sees them, on a service page (which holds the
// opener grant in every window) and on a foreign page (which does not).
TEST_F(LinksGui, LinksThatAskForANewContextGoToTheDesktop)
{
    // Starts on about:blank; the service page is then loaded from a string with the service
    // address as its URI.
    core::Window& window = open_window("w2", "about:blank");
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(window.web_view()); }));
    const std::string service_page = std::string(core::service_origin()) + "/dashboard";
    const std::string html = R"html(<body>
        <a id="blank" href="https://blank.invalid/a?b=1" target="_blank">blank</a>
        <a id="BLANK" href="https://upper.invalid/" target="_BLANK">upper</a>
        <a id="plain" href="https://plain.invalid/">plain</a>
        <a id="mail" href="mailto:someone@mail.invalid" target="_blank">mail</a>
        <a id="tel" href="tel:+4930123">tel</a>
        <a id="file" href="file:///etc/passwd" target="_blank">file</a>
        <a id="vesko" href="vesko://open/x" target="_blank">vesko</a>
        <a id="cancelled" href="https://cancelled.invalid/" target="_blank" onclick="event.preventDefault()">c</a>
        <a id="nested" href="https://nested.invalid/" target="_blank"><span id="inner">inner</span></a>
        </body>)html";
    ASSERT_TRUE(load_html(window.web_view(), html, service_page));
    ASSERT_TRUE(spin_until([&] { return uri_of(window) == service_page; }));

    // Dispatches a synthetic click with the given modifiers and returns defaultPrevented, which is
    // true when the handler took the link.
    const char* click = R"(
        const [id, init] = args;
        const target = document.getElementById(id);
        const event = new MouseEvent('click', Object.assign({bubbles: true, cancelable: true, composed: true}, init));
        target.dispatchEvent(event);
        return event.defaultPrevented;)";
    struct Case {
        std::string id;
        json init;
        std::optional<std::string> opened;  // what reaches the desktop, if anything
    };
    // Cases not opened: file: and vesko: targets, a click the page cancelled, and alt, meta or
    // middle-button clicks. Opened: _blank in either case, a ctrl-click on a plain link, a
    // shift-click on tel:, a mailto link, and a click on a span inside a _blank link, which
    // bubbles to it.
    const Case cases[] = {
        {"file", json::object(), std::nullopt},
        {"vesko", json::object(), std::nullopt},
        {"cancelled", json::object(), std::nullopt},
        {"blank", {{"altKey", true}}, std::nullopt},
        {"blank", {{"metaKey", true}}, std::nullopt},
        {"blank", {{"button", 1}}, std::nullopt},
        {"blank", json::object(), "https://blank.invalid/a?b=1"},
        {"BLANK", json::object(), "https://upper.invalid/"},
        {"plain", {{"ctrlKey", true}}, "https://plain.invalid/"},
        {"tel", {{"shiftKey", true}}, "tel:+4930123"},
        {"mail", json::object(), "mailto:someone@mail.invalid"},
        {"inner", json::object(), "https://nested.invalid/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " " + c.init.dump());
        const size_t before = LinksEnvironment::handlers->recorded().size();
        auto prevented = run_js(window.web_view(),
            "const args = " + json::array({c.id, c.init}).dump() + ";" + click);
        ASSERT_TRUE(prevented) << prevented.error().message;
        if (c.opened) {
            EXPECT_EQ(*prevented, true);
            // The desktop must receive exactly the expected address as its newest entry.
            ASSERT_TRUE(spin_until([&] { return LinksEnvironment::handlers->recorded().size() > before; }));
            EXPECT_EQ(LinksEnvironment::handlers->recorded().back(), *c.opened);
        } else {
            // For refused clicks, a short wait makes sure nothing arrives late.
            spin_for(300ms);
            EXPECT_EQ(LinksEnvironment::handlers->recorded().size(), before);
        }
        // No click ever navigates the service page itself.
        EXPECT_EQ(uri_of(window), service_page);
    }

    // The command itself limits what it opens, whatever the grant.
    auto invoke = [&](const std::string& url) {
        // The result is wrapped as {ok} or {error} so both outcomes can be compared as JSON.
        return run_js(window.web_view(), "try { return {ok: await window.__SHELL_INTERNALS__.invoke("
            "'plugin:opener|open_url', {url: " + json(url).dump() + "})}; } catch (e) { return {error: e}; }")
            .value_or(json());
    };
    const std::string prefix = "the opener only opens mailto:, tel:, http:// and https:// URLs, not: ";
    EXPECT_EQ(invoke("file:///etc/passwd"), (json {{"error", prefix + "file:///etc/passwd"}}));
    EXPECT_EQ(invoke("vesko://open/x"), (json {{"error", prefix + "vesko://open/x"}}));
    EXPECT_EQ(run_js(window.web_view(), "try { await window.__SHELL_INTERNALS__.invoke('plugin:opener|open_url', {});"
                                        " return 'ran'; } catch (e) { return e; }")
                  .value_or(json()),
        "invalid args `url` for command `plugin:opener|open_url`: "
        "command plugin:opener|open_url missing required key url");
    // An allowed URL resolves to null and reaches the desktop.
    EXPECT_EQ(invoke("https://direct.invalid/"), (json {{"ok", nullptr}}));
    EXPECT_TRUE(spin_until([&] { return recorded("https://direct.invalid/"); }));

    // A sign-in page loads inside but lacks the grant: its _blank links open
    // nothing.
    ASSERT_TRUE(load_html(window.web_view(), html, "https://github.com/login"));
    const size_t before = LinksEnvironment::handlers->recorded().size();
    ASSERT_TRUE(run_js(window.web_view(), "const args = [\"blank\", {}];" + std::string(click)));
    spin_for(500ms);
    EXPECT_EQ(LinksEnvironment::handlers->recorded().size(), before);
}

// The running instance's side of a forwarded launch, in its own application
// with the deep-link service and the subscription of the set-up step.
TEST(ForwardedLaunch, BringsMainBackAndFollowsTheLinkEvenWhenMainWasClosed)
{
    ASSERT_TRUE(init_gtk());
    LoopbackServer& workspace = *LinksEnvironment::workspace;
    auto* app = new core::Application(core::make_config());  // lives until the process ends
    install_navigation_policy(*app);
    app->add_service(std::make_unique<DeepLinkService>());
    ASSERT_TRUE(app->start());
    // The subscription is made after start, as the set-up step would.
    subscribe_deep_links(app->handle());
    // Whether the workspace server ever saw a request for this path.
    auto seen = [&](const std::string& path) {
        auto requests = workspace.requests();
        return std::any_of(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; });
    };
    // main exists, sits at the workspace URL for path and has finished loading.
    auto main_at = [&](const std::string& path) {
        core::Window* main = app->window("main");
        const char* uri = main ? webkit_web_view_get_uri(main->web_view()) : nullptr;
        return uri && uri == workspace.url(path) && !webkit_web_view_is_loading(main->web_view());
    };

    ASSERT_TRUE(app->create_window("main", workspace.url("/dashboard")));
    ASSERT_TRUE(spin_until([&] { return main_at("/dashboard"); }));
    ASSERT_TRUE(app->create_window("w2", "about:blank"));
    // Minimised, so the launch must also bring it back.
    app->window("main")->minimize();

    // The link as the only argument: through the announcement and the scan.
    handle_forwarded_launch(app->handle(), {"vesko-desktop", "vesko://open/inbox?x=1"}, "/");
    EXPECT_TRUE(spin_until([&] { return main_at("/inbox?x=1"); }));
    EXPECT_FALSE(app->window("main")->is_minimized());

    // main closed, w2 still open: main comes back and still ends on the link.
    gtk_widget_destroy(GTK_WIDGET(app->window("main")->gtk_window()));
    ASSERT_EQ(app->window("main"), nullptr);
    // The link is still followed with --new in front of it.
    handle_forwarded_launch(app->handle(), {"vesko-desktop", "--new", "vesko://open/again#top"}, "/");
    ASSERT_NE(app->window("main"), nullptr);
    EXPECT_TRUE(spin_until([&] { return main_at("/again#top"); })) << testing::PrintToString(
        webkit_web_view_get_uri(app->window("main")->web_view()));
    // The fragment never reaches the server, so the request path is /again.
    EXPECT_TRUE(seen("/again"));

    // No link: main only comes forward, where it is.
    handle_forwarded_launch(app->handle(), {"vesko-desktop"}, "/");
    spin_for(300ms);
    // main stays on the earlier link, and no window is added.
    EXPECT_TRUE(main_at("/again#top"));
    EXPECT_EQ(app->windows().size(), 2u);
}

} // namespace
} // namespace vesko::links
