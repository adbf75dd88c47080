/*
 * Drives the page-to-native command path end to end, once per transport, through the shared call
 * and js helpers. The answer to each call is JSON holding either ok or error. Each case loads the
 * same page into window main, and blocked() decides whether that page's policy shuts out the
 * bridge scheme. The cases cover header handling and caller identity, how binary arguments are
 * encoded, the nesting limit, inline versus fetched results, rejection messages and the one-time
 * fallback warning. The suite is parameterised on a bool, so every test runs twice and branches on
 * blocked() only where the transports answer differently.
 */
#include "BridgeTestSupport.h"

namespace vesko::bridge::testing {
namespace {

// Every case runs through both transports: the bridge scheme, and the message
// handler that a page falls back to when its content security policy blocks
// the scheme.
class Transport : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        app();
        // The page's policy is chosen here, before any test body runs, so a test never switches
        // transport midway.
        load("main", page_html(blocked()), kLocalPage);
    }
    bool blocked() const { return GetParam(); }
};

// The name generator turns false and true into Scheme and MessageHandler, so a failure reads
// Bridge/Transport.Case/Scheme rather than ending in /0 or /1.
INSTANTIATE_TEST_SUITE_P(Bridge, Transport, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "MessageHandler" : "Scheme"; });

TEST_P(Transport, CustomHeaderReachesTheCommandWithTheCallersOrigin)
{
    // Arguments and invoke options are JavaScript source text evaluated in the page. echo sends
    // back the value, the custom header and the identity the bridge attached to the call.
    json answer = call("main", "echo", "{a: 1}", "{headers: {'X-Test': 'hello'}}");
    EXPECT_EQ(answer["ok"]["header"], "hello") << answer;
    EXPECT_EQ(answer["ok"]["value"], (json {{"a", 1}}));
    // Origin, window and frame come from the bridge, not from anything the page passed.
    EXPECT_EQ(answer["ok"]["origin"], "shell://localhost");
    EXPECT_EQ(answer["ok"]["window"], "main");
    EXPECT_EQ(answer["ok"]["frame"], "top");

    // The caller cannot pose as another frame or override the bridge's own
    // headers.
    answer = call("main", "echo", "{}", "{headers: {'Bridge-Frame': 'forged', 'content-type': 'text/html'}}");
    EXPECT_EQ(answer["ok"]["frame"], "top") << answer;
    // kind stays json although the caller asked for text/html, so the bridge, not the header,
    // decides how the body is read.
    EXPECT_EQ(answer["ok"]["kind"], "json");
}

TEST_P(Transport, BytesGoRawOnlyWhenTheyAreTheWholeArgument)
{
    struct Case {
        std::string args;
        json expected;
    };
    // Raw transfer needs the whole argument to be bytes: a typed array, its buffer, a subarray, or
    // a plain array of numbers all in 0..255. The subarray sends only its view, elements 1..3 of
    // 0..4. Bytes inside an object travel as JSON arrays, and a Map becomes an object. A value
    // carrying a __BRIDGE_TO_IPC_KEY__ function is replaced by that function's result.
    const Case cases[] = {
        {"new Uint8Array([1, 2, 3])", {{"kind", "bytes"}, {"value", {1, 2, 3}}}},
        {"new Uint8Array([1, 2, 3]).buffer", {{"kind", "bytes"}, {"value", {1, 2, 3}}}},
        {"new Uint8Array([0, 1, 2, 3, 4]).subarray(1, 4)", {{"kind", "bytes"}, {"value", {1, 2, 3}}}},
        {"[1, 2, 3]", {{"kind", "bytes"}, {"value", {1, 2, 3}}}},
        {"{data: new Uint8Array([1, 2, 3])}", {{"kind", "json"}, {"value", {{"data", {1, 2, 3}}}}}},
        {"{data: new Uint8Array([1, 2, 3]).buffer}", {{"kind", "json"}, {"value", {{"data", {1, 2, 3}}}}}},
        {"{m: new Map([['k', 1]])}", {{"kind", "json"}, {"value", {{"m", {{"k", 1}}}}}}},
        {"{v: {__BRIDGE_TO_IPC_KEY__: () => 'converted'}}", {{"kind", "json"}, {"value", {{"v", "converted"}}}}},
        // An array that is not all byte values is not cut down to bytes.
        {"[1, 300, 'a']", {{"kind", "json"}, {"value", {1, 300, "a"}}}},
    };
    for (const auto& c : cases) {
        json answer = call("main", "echo", c.args);
        // The script text goes into the failure message so a broken case names its input.
        EXPECT_EQ(answer["ok"]["kind"], c.expected["kind"]) << c.args << " -> " << answer;
        EXPECT_EQ(answer["ok"]["value"], c.expected["value"]) << c.args << " -> " << answer;
    }
}

TEST_P(Transport, ArgumentsNestedPastTheLimitAreRefusedAndWithinItArriveWhole)
{
    // Builds the nesting in the page from a string, since a literal hundreds of levels deep is
    // impractical to write; depth 3 gives JSON.parse('[[[]]]').
    auto nested = [](int depth) {
        return "JSON.parse('['.repeat(" + std::to_string(depth) + ") + ']'.repeat(" + std::to_string(depth) + "))";
    };
    // 511 arrays inside the message's own object are 512 levels.
    json answer = call("main", "echo", "{v: " + nested(510) + "}");
    // ASSERT keeps the dump comparison from running on an error answer; the dump is cut to 300
    // characters to stay readable.
    ASSERT_TRUE(answer.contains("ok")) << answer.dump().substr(0, 300);
    // Comparing dumps checks the structure arrived whole: 510 opening brackets, then 510 closing
    // ones, under key v.
    EXPECT_EQ(answer["ok"]["value"].dump(), "{\"v\":" + std::string(510, '[') + std::string(510, ']') + "}");

    answer = call("main", "echo", "{v: " + nested(600) + "}");
    // The refusal text differs by transport: the scheme path rejects the request body, the handler
    // path the bridge message.
    EXPECT_EQ(answer, (json {{"error", blocked() ? "the bridge message is nested deeper than 512 levels"
                                                 : "the request body is nested deeper than 512 levels"}}));
}

TEST_P(Transport, ResultsArriveWholeOnEitherSideOfTheInlineLimits)
{
    struct Case {
        std::size_t size;
        bool binary;
    };
    // 8191 bytes of JSON and 1023 bytes are written into the answer script;
    // one more goes through the queue and the channel fetch.
    const Case cases[] = {{8191, false}, {8192, false}, {100000, false}, {1023, true}, {1024, true}, {70000, true}};
    for (const auto& c : cases) {
        // big answers with size bytes when binary is true, and otherwise with a JSON string.
        json answer = call("main", "big", "{size: " + std::to_string(c.size) + ", binary: " + (c.binary ? "true" : "false")
            + "}");
        if (c.binary) {
            ASSERT_TRUE(answer["ok"].contains("bytes")) << c.size << " " << answer.dump().substr(0, 200);
            const json& bytes = answer["ok"]["bytes"];
            ASSERT_EQ(bytes.size(), c.size);
            bool intact = true;
            for (std::size_t i = 0; i < c.size; ++i)
                intact = intact && bytes[i] == std::uint8_t(i * 7);
            EXPECT_TRUE(intact) << c.size;
        } else {
            // The answer is size-2 x characters, so its JSON form with two quotes is exactly size
            // bytes. 8191 therefore stays inline and 8192 goes through the queue.
            EXPECT_EQ(answer["ok"], std::string(c.size - 2, 'x')) << c.size << " " << answer.dump().substr(0, 200);
        }
    }
}

TEST_P(Transport, FailuresRejectWithTheirMessage)
{
    struct Case {
        std::string cmd;
        std::string args;
        std::string error;
    };
    // Each kind of failure covered: unknown command, plugin not allowed by the access list, the
    // event plugin's name check, missing and mistyped arguments, a handler that throws, a handler
    // that drops its reply, and the channel fetch without its header.
    const Case cases[] = {
        {"nope", "{}", "Command nope not found"},
        {"plugin:nosuch|thing", "{}", "Command plugin:nosuch|thing not allowed by ACL"},
        {"plugin:event|listen", "{event: 'bad name', handler: 1}",
            "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name"},
        {"plugin:resources|close", "{}",
            "invalid args `rid` for command `plugin:resources|close`: command plugin:resources|close missing required "
            "key rid"},
        {"plugin:resources|close", "{rid: 'one'}",
            "invalid args `rid` for command `plugin:resources|close`: invalid type: string \"one\", expected u32"},
        {"throws", "{}", "boom"},
        {"forget", "{}", "Command forget ended without an answer"},
        {"plugin:__BRIDGE_CHANNEL__|fetch", "{}", "missing Bridge-Channel-Id header"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("main", c.cmd, c.args), (json {{"error", c.error}})) << c.cmd << " " << c.args;
}

TEST_P(Transport, ABlockedSchemeWarnsOnceAndTheHandlerAnswers)
{
    // All three calls must succeed before the warnings are read, so a single warning shows it is
    // given once, not once per call.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(call("main", "echo", "{n: " + std::to_string(i) + "}")["ok"]["value"], (json {{"n", i}}));
    json warnings = js("main", "return window.__warnings");
    if (!blocked()) {
        // Over the scheme, nothing falls back and nothing is warned.
        EXPECT_EQ(warnings, json::array());
        return;
    }
    ASSERT_EQ(warnings.size(), 1u) << warnings;
    EXPECT_NE(warnings[0].get<std::string>().find("ipc scheme is blocked"), std::string::npos) << warnings;
}

} // namespace
} // namespace vesko::bridge::testing
