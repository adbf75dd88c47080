/*
 * Checks the readers of page calls. read_call_message turns a posted JSON text into a CallRequest,
 * a WrongKey or an Error, and read_scheme_head and read_scheme_body do the same for a
 * custom-scheme request split into path, headers and body. Each test feeds crafted texts and
 * compares the result's alternative and its exact error wording, so a change of wording in the
 * readers must be made here too. The key is judged before the rest is parsed, and byte and depth
 * limits bound both kinds of input.
 */
#include "bridge/CallReader.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::bridge {
namespace {

using nlohmann::json;

// Twenty characters, the length generate_invoke_key gives, so messages here carry a key of the
// real size.
constexpr std::string_view kKey = "0123456789abcdefghij";

// Arrays nested `depth` deep, e.g. deep(2) is "[[]]"; 513 is one past the 512-level limit, and
// 300000 is far past it.
std::string deep(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// A full call message with the key part first; an empty key_field leaves the key out entirely, and
// the options headers and frame turn into call.headers entries.
std::string message(const std::string& key_field, const std::string& payload = "{\"a\":1}")
{
    return "{" + key_field + R"("cmd":"echo","callback":1,"error":2,"payload":)" + payload
        + R"(,"options":{"headers":{"X-Test":"t"}},"origin":"shell://localhost","frame":"top"})";
}

// The key as a JSON member ending in a comma, so it must be spliced right after an opening brace.
std::string key_field(std::string_view key)
{
    return R"("__BRIDGE_INVOKE_KEY__":")" + std::string(key) + "\",";
}

TEST(CallReader, MessageWithTheKeyBecomesACall)
{
    // Both orders must read alike: the reader cannot count on the key being the first member.
    const std::string texts[] = {message(key_field(kKey)),
        // A hand-made message with the key last reads the same.
        R"({"cmd":"echo","callback":1,"error":2,"payload":{"a":1},"options":{"headers":{"X-Test":"t"}},)"
        R"("origin":"shell://localhost","frame":"top","__BRIDGE_INVOKE_KEY__":"0123456789abcdefghij"})"};
    for (const std::string& text : texts) {
        auto read = read_call_message(text, kKey);
        ASSERT_TRUE(std::holds_alternative<CallRequest>(read)) << text;
        const auto& call = std::get<CallRequest>(read);
        EXPECT_EQ(call.command, "echo");
        EXPECT_EQ(std::get<json>(call.payload), (json {{"a", 1}}));
        EXPECT_EQ(call.origin, "shell://localhost");
        // The header sent as X-Test is found under x-test.
        EXPECT_EQ(call.headers.at("x-test"), "t");
        // The message's frame field is handed on as a Bridge-Frame header.
        EXPECT_EQ(call.headers.at("Bridge-Frame"), "top");
    }
}

TEST(CallReader, KeyIsJudgedBeforeThePayloadIsRead)
{
    // A wrong key is a refusal even when the rest would not even parse.
    auto wrong = read_call_message("{" + key_field("guess") + "garbage", kKey);
    ASSERT_TRUE(std::holds_alternative<WrongKey>(wrong)) << "not refused as a wrong key";
    // Even 300000 levels after a wrong key give WrongKey, not a depth error, because the key is
    // read before the payload.
    wrong = read_call_message("{" + key_field("guess") + "\"payload\":" + deep(300000) + "}", kKey);
    ASSERT_TRUE(std::holds_alternative<WrongKey>(wrong));
    // received keeps the page's own text for the wrong-key log line.
    EXPECT_EQ(std::get<WrongKey>(wrong).received, "guess");

    // Without the key in front, the scan that looks for it stops at the depth
    // limit; with the right key, the full parse does.
    struct Case {
        std::string text;
        std::string error;
    };
    // The first case has no key, so the key scan meets the depth limit; the next two carry the
    // right key and fail in the full parse. A key that is not a string, or that sits only in a
    // nested object, counts as missing.
    const Case cases[] = {
        {R"({"cmd":"echo","payload":)" + deep(300000) + "}", "the bridge message is nested deeper than 512 levels"},
        {message(key_field(kKey), deep(300000)), "the bridge message is nested deeper than 512 levels"},
        {message(key_field(kKey), deep(513)), "the bridge message is nested deeper than 512 levels"},
        {message(""), "the bridge message lacks `__BRIDGE_INVOKE_KEY__`"},
        {R"({"__BRIDGE_INVOKE_KEY__":5})", "the bridge message lacks `__BRIDGE_INVOKE_KEY__`"},
        {R"({"a":{"__BRIDGE_INVOKE_KEY__":"0123456789abcdefghij"}})",
            "the bridge message lacks `__BRIDGE_INVOKE_KEY__`"},
        {"[1]", "the bridge message is not a JSON object"},
        {"\"text\"", "the bridge message is not a JSON object"},
        {"{", "the bridge message is not valid JSON"},
        {message(key_field(kKey)) + "x", "the bridge message is not valid JSON: "},
        {message(key_field(kKey), "[1,2"), "the bridge message is not valid JSON: "},
        {"{" + key_field(kKey) + R"("cmd":"echo","callback":1,"error":2,"binary":true,"payload":[300],"origin":"o"})",
            "the bridge message's binary payload is not a byte array"},
        {"{" + key_field(kKey) + R"("cmd":"echo"})", "the bridge message lacks `callback`"},
    };
    for (const auto& c : cases) {
        auto read = read_call_message(c.text, kKey);
        ASSERT_TRUE(std::holds_alternative<Error>(read)) << c.text.substr(0, 200);
        // Parser errors append the parser's own detail after the colon, hence starts_with.
        EXPECT_TRUE(std::get<Error>(read).message.starts_with(c.error))
            << c.text.substr(0, 200) << " -> " << std::get<Error>(read).message;
    }

    // The byte limit comes first and the depth second, as the error texts show; message() is
    // longer than 64 bytes.
    core::JsonLimits small {64, 512};
    auto large = read_call_message(message(key_field(kKey)), kKey, small);
    ASSERT_TRUE(std::holds_alternative<Error>(large));
    EXPECT_EQ(std::get<Error>(large).message, "the bridge message is larger than 64 bytes");
}

// Headers of a scheme request as the page sends them, with the Content-Type chosen per case.
core::Headers scheme_headers(std::string_view key, std::string type = "application/json")
{
    return {{"Bridge-Callback", "1"}, {"Bridge-Error", "2"}, {"Bridge-Invoke-Key", std::string(key)},
        {"Origin", "shell://localhost"}, {"Content-Type", std::move(type)}};
}

TEST(CallReader, SchemeHeadNeedsItsPartsThenTheKey)
{
    // A mixed-case type with a parameter still counts as JSON.
    core::Headers headers = scheme_headers(kKey, "Application/JSON; charset=utf-8");
    // The command name is percent-decoded from the path: %3A is ':' and %7C is '|'.
    auto head = read_scheme_head("/plugin%3Aapp%7Cversion", headers, kKey);
    ASSERT_TRUE(std::holds_alternative<SchemeHead>(head));
    EXPECT_EQ(std::get<SchemeHead>(head).command, "plugin:app|version");
    EXPECT_TRUE(std::get<SchemeHead>(head).json_body);
    // The reader removes the key header from the caller's map, so later handlers never see it.
    EXPECT_FALSE(headers.contains("Bridge-Invoke-Key")) << "a command could echo the key";

    // All other parts are present here, so the wrong key is what gets reported.
    headers = scheme_headers("guess", "application/octet-stream");
    head = read_scheme_head("/echo", headers, kKey);
    ASSERT_TRUE(std::holds_alternative<WrongKey>(head));
    EXPECT_EQ(std::get<WrongKey>(head).received, "guess");

    struct Case {
        const char* path;
        core::Headers headers;
        std::string error;
    };
    core::Headers no_origin = scheme_headers(kKey);
    no_origin.erase("Origin");
    // Each case has the right key but one bad part; a null path is read like an empty one.
    const Case cases[] = {
        {"/echo", no_origin, "missing Origin header"},
        {"/", scheme_headers(kKey), "the command name is missing from the request URL"},
        {nullptr, scheme_headers(kKey), "the command name is missing from the request URL"},
        {"/%FF", scheme_headers(kKey), "the command name in the request URL cannot be read: %FF"},
        {"/echo", scheme_headers(kKey, "text/html"),
            "unsupported Content-Type: text/html (expected application/json or application/octet-stream)"},
    };
    for (auto c : cases) {
        auto read = read_scheme_head(c.path, c.headers, kKey);
        ASSERT_TRUE(std::holds_alternative<Error>(read)) << c.error;
        EXPECT_EQ(std::get<Error>(read).message, c.error);
    }
}

TEST(CallReader, SchemeBodyIsBounded)
{
    // A non-JSON body becomes its bytes unchanged, including NUL and 0xff.
    auto bytes = read_scheme_body(std::string("\0\xff", 2), false);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::get<core::Bytes>(*bytes), (core::Bytes {0, 255}));
    auto json_body = read_scheme_body("[1]", true);
    ASSERT_TRUE(json_body);
    EXPECT_EQ(std::get<json>(*json_body), json::array({1}));

    struct Case {
        std::string body;
        bool json;
        std::string error;
    };
    // With limits of 32 bytes and 4 levels, deep(5) is one level too deep and 33 bytes is one too
    // many, for JSON and raw bodies alike.
    const Case cases[] = {
        {deep(5), true, "the request body is nested deeper than 4 levels"},
        {"[1", true, "the request body is not valid JSON: "},
        {std::string(33, '1'), true, "the request body is larger than 32 bytes"},
        {std::string(33, 'x'), false, "the request body is larger than 32 bytes"},
    };
    for (const auto& c : cases) {
        auto read = read_scheme_body(c.body, c.json, {32, 4});
        ASSERT_FALSE(read) << c.body.substr(0, 40);
        EXPECT_TRUE(read.error().message.starts_with(c.error)) << read.error().message;
    }
}

} // namespace
} // namespace vesko::bridge
