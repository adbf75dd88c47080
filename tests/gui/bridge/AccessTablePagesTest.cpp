// The grants as pages see them: the assembled application, real pages of each
// origin in `main` and a second window, through both transports.
#include "BridgeTestSupport.h"
#include "app/Assembly.h"
#include "core/Config.h"
#include "core/ServiceAddress.h"

namespace vesko::bridge::testing {
namespace {

// A granted call and what it really answers: a result, or the command's own
// error.
struct Allowed {
    // The command name as invoked from the page, e.g. "plugin:notification|notify".
    std::string command;
    // JavaScript source passed unchanged as invoke's arguments.
    std::string args;
    // The exact JSON call_in must return, e.g. {"ok": null}; {"ok": "<id>"} matches any unsigned
    // listener id.
    json answer;
};

// A page loaded at `page` in `window`: each `allowed` call must answer as listed, and each
// `refused` command must fail with the ACL message.
struct Row {
    std::string page;
    std::string window;
    std::vector<Allowed> allowed;
    std::vector<std::string> refused;
};

std::string host()
{
    return std::string(core::service_host());
}

// The parameter is passed to page_html as block_scheme. With true the page carries the CSP meta
// tag, and the suite names that run MessageHandler.
class AccessTablePages : public ::testing::TestWithParam<bool> {
protected:
    // Everything is made once for the suite and never deleted. The service address variable is set
    // to "about:blank" before the application is assembled and started. A second window "w2" is
    // then added beside `main`.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(init_gtk());
        s_home = new TempHome;
        s_address = new ScopedEnv(core::kServiceAddressVariable, "about:blank");
        s_app = app::assemble({}).release();  // lives until the process ends
        ASSERT_TRUE(s_app->start());
        ASSERT_TRUE(s_app->create_window("w2", "about:blank"));
    }

    json call_in(const std::string& window, const std::string& cmd, const std::string& args)
    {
        // json(cmd).dump() turns the command into a quoted JS string literal; `args` is spliced in
        // as source. A resolved call becomes {ok: value} and a rejection {error: reason}.
        auto result = run_js(s_app->window(window)->web_view(),
            "try { return {ok: await window.__SHELL_INTERNALS__.invoke(" + json(cmd).dump() + ", " + args
                + ")}; } catch (e) { return {error: e}; }");
        // If the script itself fails, the result is {js_error: message}, which can never equal an
        // expected answer.
        return result ? *result : json {{"js_error", result.error().message}};
    }

    static inline TempHome* s_home = nullptr;
    static inline ScopedEnv* s_address = nullptr;
    static inline core::Application* s_app = nullptr;
};

// Every test runs once per transport, named after it.
INSTANTIATE_TEST_SUITE_P(Bridge, AccessTablePages, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "MessageHandler" : "Scheme"; });

TEST_P(AccessTablePages, EachPageGetsExactlyTheGrantsOfItsOriginAndWindow)
{
    const std::string service = std::string(core::service_origin()) + "/dashboard";
    // The answer of a command that succeeds with null.
    const json done {{"ok", nullptr}};
    const Allowed unread {"set_unread", "{count: 3}", done};
    const Allowed notify {"plugin:notification|notify", "{options: {title: 't'}}", done};
    const Allowed theme {"plugin:app|set_app_theme", "{theme: null}", done};
    const Allowed open_url {"plugin:opener|open_url", "{url: 'mailto:a@b.invalid'}", done};
    const Row rows[] = {
        {service, "main",
            {unread, notify, theme,
                {"plugin:event|listen", "{event: 'vesko://x', target: {kind: 'Any'}, handler: 1}", {{"ok", "<id>"}}}},
            {"plugin:window|title", "plugin:app|version", "plugin:event|emit", "plugin:path|join"}},
        {"https://eu." + host() + "/inbox", "main", {unread, notify, theme}, {"plugin:window|title"}},
        {service, "w2", {unread, open_url},
            {"plugin:notification|notify", "plugin:app|set_app_theme", "plugin:event|listen", "plugin:updater|check"}},
        {"https://accounts.google.com/login", "main", {unread},
            {"plugin:notification|notify", "plugin:app|set_app_theme", "plugin:opener|open_url"}},
        {"http://" + host() + "/dashboard", "main", {unread}, {"plugin:notification|notify", "plugin:app|set_app_theme"}},
        {"shell://localhost/", "main",
            {unread, notify, theme, {"plugin:window|title", "{}", {{"ok", "Vesko"}}},
                {"plugin:app|version", "{}", {{"ok", "1.0.0"}}}},
            {"plugin:window-state|filename", "plugin:clipboard-manager|write_text", "plugin:window|set_title"}},
        {"shell://localhost/", "w2", {unread, notify, {"plugin:path|join", "{paths: ['a', 'b']}", {{"ok", "a/b"}}}},
            {"plugin:app|set_app_theme", "plugin:global-shortcut|register"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page + " in " + row.window);
        // Each row reloads the window with the row's origin as base, so the grants judged are
        // those of that origin.
        ASSERT_TRUE(load_page(s_app->window(row.window)->web_view(), page_html(GetParam()), row.page));
        for (const Allowed& allowed : row.allowed) {
            json answer = call_in(row.window, allowed.command, allowed.args);
            // A listener id is whatever number the bridge handed out.
            if (allowed.answer == json {{"ok", "<id>"}} && answer["ok"].is_number_unsigned())
                answer["ok"] = "<id>";
            EXPECT_EQ(answer, allowed.answer) << allowed.command;
        }
        // Refused commands are called with empty args, and the error text must match exactly,
        // command name included.
        for (const std::string& command : row.refused)
            EXPECT_EQ(call_in(row.window, command, "{}"), (json {{"error", "Command " + command + " not allowed by ACL"}}))
                << command;
    }
}

} // namespace
} // namespace vesko::bridge::testing
