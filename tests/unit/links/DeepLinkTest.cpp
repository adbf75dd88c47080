/*
 * Checks deep-link handling from end to end. deep_link_target maps a link onto the service
 * address, and navigate_script wraps the result in a JavaScript call. DeepLinkService reads its
 * schemes from the deep-link settings, records the start link, and records later single-argument
 * launches, announcing each on the app's event bus. The service is initialised with an
 * Application's handle; links from check_arguments then reach listeners of kNewLinkEvent, and
 * current_link and schemes can be read from other threads while this happens.
 */
#include "core/Application.h"
#include "core/MainThread.h"
#include "core/Windows.h"
#include "links/DeepLink.h"
#include "links/DeepLinkService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vesko::links {
namespace {

using nlohmann::json;

TEST(DeepLinkTarget, StripsTheSchemeAndTheVerbAndKeepsTheRestAsAPath)
{
    const std::string address = "https://app.vesko.test/dashboard";
    const std::string origin = "https://app.vesko.test";
    const std::pair<std::string, std::string> cases[] = {
        {"vesko://open/inbox", origin + "/inbox"},
        {"vesko://inbox", origin + "/inbox"},
        {"vesko://open", address},
        {"vesko://open/", address},
        {"vesko://", address},
        {"vesko://open/tasks?id=42#notes", origin + "/tasks?id=42#notes"},
        {"vesko://openopen//x", origin + "/x"},
        {"vesko://vesko://open/x", origin + "/x"},
        {"vesko://opened", origin + "/ed"},
        {"vesko://palette", origin + "/palette"},
        {"vesko://open/inbox?x=1", origin + "/inbox?x=1"},
    };
    for (const auto& [link, target] : cases)
        EXPECT_EQ(deep_link_target(link, address), target) << link;
    // The origin keeps a port.
    EXPECT_EQ(deep_link_target("vesko://open/a", "http://localhost:5173/dashboard"), "http://localhost:5173/a");
}

TEST(DeepLinkTarget, ReachesTheNavigateScriptAsAValidJsonLiteral)
{
    const std::string address = "https://app.vesko.test/dashboard";
    // Each link tries to escape the literal: quotes, backslashes, the line separators U+2028 and
    // U+2029, control characters, and a closing script tag.
    const std::string links[] = {
        "vesko://open/a\"b",
        "vesko://open/a\\b\\\"",
        "vesko://open/x\");alert(1);(\"",
        "vesko://open/line\u2028sep\u2029end",
        "vesko://open/ctl\n\t\x01",
        "vesko://open/</script>",
    };
    const std::string prefix = "window.location.assign(";
    for (const std::string& link : links) {
        const std::string target = deep_link_target(link, address);
        const std::string script = core::navigate_script(target);
        ASSERT_TRUE(script.starts_with(prefix) && script.ends_with(")")) << script;
        // The literal is whatever lies between the prefix and the final ")".
        const std::string literal = script.substr(prefix.size(), script.size() - prefix.size() - 1);
        // With exceptions switched off, invalid text parses to a discarded value, so is_string
        // fails instead of the test throwing.
        json parsed = json::parse(literal, nullptr, false);
        ASSERT_TRUE(parsed.is_string()) << literal;
        EXPECT_EQ(parsed.get<std::string>(), target) << literal;
        // Nothing in the literal can end the string early or the line.
        EXPECT_EQ(literal.find('\n'), std::string::npos) << literal;
    }
}

// The service's check: exactly one argument after the program path, a URL of
// a configured scheme (in any case). What it announces is the URL's
// serialised form.
TEST(DeepLinkService, RecognisesALinkOnlyAsTheSingleArgument)
{
    // Events are delivered on the main thread, so this thread is marked as main before the
    // Application exists.
    core::mark_main_thread();
    core::Application app(core::make_config(), {"vesko-desktop", "vesko://open/first"});
    DeepLinkService service;
    std::vector<json> announced;
    app.events().listen(std::string(kNewLinkEvent), std::nullopt,
        [&](const core::AppEvent& event) { announced.push_back(event.payload); });

    // The program's own start: recorded and announced.
    ASSERT_TRUE(service.init(app.handle(), app.config().settings_for("deep-link")));
    EXPECT_EQ(service.schemes(), std::vector<std::string> {"vesko"});
    EXPECT_EQ(service.current_link(), "vesko://open/first");
    ASSERT_EQ(announced.size(), 1u);
    // Each announcement's payload is an array holding one URL.
    EXPECT_EQ(announced[0], json::array({"vesko://open/first"}));
    announced.clear();

    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> link;
    };
    // Accepted links come back in serialised form, with the scheme lowered and the space encoded
    // as %20. Any argument list other than the program path plus exactly one link is refused, even
    // when a link is present.
    const Case cases[] = {
        {{"p", "VESKO://open/x"}, "vesko://open/x"},
        {{"p", "vesko://open/a b"}, "vesko://open/a%20b"},
        {{"p", "https://app.vesko.test/x"}, std::nullopt},
        {{"p", "vesko-other://x"}, std::nullopt},
        {{"p", "not a url"}, std::nullopt},
        {{"p", "vesko://open/%zz"}, std::nullopt},
        // Parses, but has no text: "//inbox" with no host would read back as one.
        {{"p", "vesko:/..//inbox"}, std::nullopt},
        {{"p", "vesko:/.//x"}, std::nullopt},
        // The host as written, never decoded into another link or into none.
        {{"p", "vesko://a%25b/x"}, "vesko://a%25b/x"},
        {{"p", "vesko://a%2541/x"}, "vesko://a%2541/x"},
        {{"p", std::string("vesko://open/a\0b", 17)}, std::nullopt},
        {{"p"}, std::nullopt},
        {{"p", "--flag", "vesko://open/x"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "<none>" : c.arguments.back());
        // The return value is true exactly when a link was recorded and announced; a refusal
        // announces nothing.
        EXPECT_EQ(service.check_arguments(app.handle(), c.arguments), c.link.has_value());
        if (c.link) {
            ASSERT_EQ(announced.size(), 1u);
            EXPECT_EQ(announced[0], json::array({*c.link}));
            EXPECT_EQ(service.current_link(), c.link);
        } else {
            EXPECT_TRUE(announced.empty());
        }
        announced.clear();
    }
}

TEST(DeepLinkService, TakesItsSchemesFromTheSettings)
{
    core::mark_main_thread();
    // Schemes are lowered, a lone string counts as one scheme, and entries that are not strings
    // are skipped. Missing or misshaped settings give no schemes, but init still succeeds.
    const std::pair<json, std::vector<std::string>> cases[] = {
        {json {{"desktop", {{"schemes", {"vesko", "Other"}}}}}, {"vesko", "other"}},
        {json {{"desktop", {{"schemes", "single"}}}}, {"single"}},
        {json {{"desktop", {{"schemes", {1, "ok"}}}}}, {"ok"}},
        {json(), {}},
        {json {{"desktop", 3}}, {}},
    };
    for (const auto& [settings, schemes] : cases) {
        // A fresh Application and service for each case, so no schemes carry over from the case
        // before.
        core::Application app(core::make_config(), {"p", "other://x"});
        DeepLinkService service;
        ASSERT_TRUE(service.init(app.handle(), settings));
        EXPECT_EQ(service.schemes(), schemes) << settings;
    }
}

// Forwarded launches record links on the main thread while other threads
// (a bus call's handler, a page command) read the current link and the
// schemes. A reader sees one whole link of those recorded, never a torn one.
TEST(DeepLinkService, RecordsLinksWhileOtherThreadsReadThem)
{
    core::mark_main_thread();
    core::Application app(core::make_config(), {"vesko-desktop"});
    DeepLinkService service;
    ASSERT_TRUE(service.init(app.handle(), app.config().settings_for("deep-link")));
    size_t announced = 0;
    app.events().listen(std::string(kNewLinkEvent), std::nullopt, [&](const core::AppEvent&) { ++announced; });

    // The second link is long enough to need a heap buffer, so a read that overlapped a write
    // could show a mix of the two.
    const std::string links[] {"vesko://open/a", "vesko://open/a-much-longer-link-that-needs-the-heap/x?y=1"};
    std::atomic<bool> stop {false};
    std::atomic<int> strange {0};
    std::atomic<int> reads {0};
    // Each reader counts any link it sees that is neither recorded value, and any change in the
    // schemes.
    auto read = [&] {
        while (!stop) {
            auto link = service.current_link();
            if (link && *link != links[0] && *link != links[1])
                ++strange;
            if (service.schemes() != std::vector<std::string> {"vesko"})
                ++strange;
            ++reads;
        }
    };
    std::thread first(read), second(read);
    constexpr size_t kLaunches = 500;
    for (size_t i = 0; i < kLaunches; ++i)
        EXPECT_TRUE(service.check_arguments(app.handle(), {"vesko-desktop", links[i % 2]}));
    // Waits until at least one read has happened before the readers are stopped.
    while (reads == 0)
        std::this_thread::yield();
    stop = true;
    first.join();
    second.join();

    EXPECT_EQ(strange, 0);
    // Every launch is announced once, 500 in all.
    EXPECT_EQ(announced, kLaunches);
    // The last launch has index 499, which is odd, so links[1] is recorded last.
    EXPECT_EQ(service.current_link(), links[1]);
}

} // namespace
} // namespace vesko::links
