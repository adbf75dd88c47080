/*
 * Tests the program's set_unread command in the fully assembled application. A loopback server
 * stands in for the service address. The command is first invoked from the service page in main
 * and from a page on a foreign https origin in w2, and both must succeed. The handler is then
 * called directly with hand-built invocations, which pins down how the count argument is parsed as
 * a signed 64-bit integer and the exact error text for each refusal.
 */
#include "BridgeTestSupport.h"

#include "app/Assembly.h"
#include "core/ServiceAddress.h"

namespace vesko::app {
namespace {

using namespace bridge::testing;

// The program's own command, as the assembled application has it.
TEST(SetUnread, SucceedsFromAnyPageAndReadsASigned64BitCount)
{
    ASSERT_TRUE(init_gtk());
    TempHome home;
    LoopbackServer server {[](const HttpRequest&) { return HttpResponse {200, "text/html", "<p>dashboard</p>", {}}; }};
    // The service address variable points at the loopback server, so the assembled main window
    // loads from it.
    ScopedEnv address {core::kServiceAddressVariable, server.url("/dashboard")};
    auto app = assemble({}).release();  // its windows outlive the test
    ASSERT_TRUE(app->start());
    ASSERT_NE(app->window("main"), nullptr);
    auto w2 = app->create_window("w2", "about:blank");
    ASSERT_TRUE(w2);

    const std::pair<std::string, std::string> pages[] = {
        {"main", std::string(core::service_origin()) + "/dashboard"},
        {"w2", "https://accounts.google.com/signin"},
    };
    for (const auto& [label, base] : pages) {
        WebKitWebView* view = app->window(label)->web_view();
        ASSERT_TRUE(load_page(view, "<p>page</p>", base));
        auto answer = run_js(view, "return await window.__SHELL_INTERNALS__.invoke('set_unread', {count: 5})");
        // A null result means the call succeeded and returned no value.
        EXPECT_EQ(answer.value(), json()) << label;  // null: success with no value
    }

    struct Case {
        json args;
        std::optional<std::string> error;  // the reason after the fixed prefix
    };
    const std::string prefix = "invalid args `count` for command `set_unread`: ";
    const Case cases[] = {
        {{{"count", 0}}, std::nullopt},
        {{{"count", -3}}, std::nullopt},
        {{{"count", INT64_MAX}}, std::nullopt},
        {{{"count", INT64_MIN}}, std::nullopt},
        {{{"count", std::uint64_t(INT64_MAX) + 1}}, "invalid value: integer `9223372036854775808`, expected i64"},
        {{{"count", 2.5}}, "invalid type: floating point `2.5`, expected i64"},
        {{{"count", "3"}}, "invalid type: string \"3\", expected i64"},
        {{{"count", nullptr}}, "invalid type: null, expected i64"},
        {json::object(), "command set_unread missing required key count"},
    };
    const core::Command* set_unread = core::find_command(app->program_commands(), "set_unread");
    ASSERT_NE(set_unread, nullptr);
    for (const auto& c : cases) {
        std::optional<Result<core::Payload>> answer;
        // This calls the handler directly, with a reply callback that stores the result, so
        // argument parsing is tested without a page.
        core::Invocation call {"set_unread", c.args, {}, "w2", "w2", "https://accounts.example.invalid",
            core::Reply([&](Result<core::Payload> r) { answer = std::move(r); })};
        set_unread->handler(app->handle(), call);
        // The answer must already be set when the handler returns; each of these cases replies
        // before returning.
        ASSERT_TRUE(answer) << c.args;
        if (c.error)
            EXPECT_EQ(answer->error().message, prefix + *c.error) << c.args;
        else
            EXPECT_TRUE(*answer) << c.args;
    }
}

} // namespace
} // namespace vesko::app
