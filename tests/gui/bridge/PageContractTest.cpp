#include "BridgeTestSupport.h"

namespace vesko::bridge::testing {
namespace {

class PageContract : public ::testing::Test {
protected:
    void SetUp() override { app(); }
};

TEST_F(PageContract, GlobalsAreInPlaceAndReadOnly)
{
    load("main", page_html(false), service_page());
    json found = js("main", R"(
        const internals = window.__SHELL_INTERNALS__;
        const attempts = [];
        const attempt = (f) => { try { f(); attempts.push('changed'); } catch (e) { attempts.push('refused'); } };
        attempt(() => { 'use strict'; window.isShell = false; });
        attempt(() => Object.defineProperty(window, '__SHELL_INTERNALS__', {value: {}}));
        attempt(() => { 'use strict'; internals.invoke = () => 'stolen'; });
        attempt(() => { 'use strict'; internals.runCallback = () => 'stolen'; });
        attempt(() => Object.defineProperty(window, '__SHELL_EVENT_INTERNALS__', {value: {}}));
        attempt(() => { 'use strict'; internals.metadata.currentWindow.label = 'other'; });
        return {
            isShell: window.isShell,
            attempts,
            members: Object.keys(internals).sort(),
            metadata: internals.metadata,
            path: internals.plugins.path,
            pattern: internals.__BRIDGE_PATTERN__.pattern,
            globalPattern: window.__BRIDGE_PATTERN__.pattern,
            patternFrozen: Object.isFrozen(internals.__BRIDGE_PATTERN__),
            unregisterListener: typeof window.__SHELL_EVENT_INTERNALS__.unregisterListener,
            fileSrc: internals.convertFileSrc('/tmp/a b.png'),
            fileSrcProtocol: internals.convertFileSrc('x', 'shell'),
            handler: typeof window.ipc.postMessage,
        };
    )");
    EXPECT_EQ(found["isShell"], true);
    EXPECT_EQ(found["attempts"], json(std::vector<std::string>(6, "refused"))) << found["attempts"];
    EXPECT_EQ(found["members"],
        (json {"__BRIDGE_PATTERN__", "callbacks", "convertFileSrc", "invoke", "ipc", "metadata", "plugins",
            "postMessage", "runCallback", "transformCallback", "unregisterCallback"}));
    EXPECT_EQ(found["metadata"], (json {{"currentWindow", {{"label", "main"}}}, {"currentWebview", {{"label", "main"}}}}));
    EXPECT_EQ(found["path"], (json {{"sep", "/"}, {"delimiter", ":"}}));
    EXPECT_EQ(found["pattern"], "brownfield");
    EXPECT_EQ(found["globalPattern"], "brownfield");
    EXPECT_EQ(found["patternFrozen"], true);
    EXPECT_EQ(found["unregisterListener"], "function");
    EXPECT_EQ(found["fileSrc"], "asset://localhost/%2Ftmp%2Fa%20b.png");
    EXPECT_EQ(found["fileSrcProtocol"], "shell://localhost/x");
    EXPECT_EQ(found["handler"], "function");

    load("w2", page_html(false), service_page());
    // The metadata follows the web view the page loads in, not the window that loaded first.
    EXPECT_EQ(js("w2", "return window.__SHELL_INTERNALS__.metadata.currentWebview.label"), "w2");
}

TEST_F(PageContract, CallbacksRunOnceWhenAskedAndUnknownIdsOnlyWarn)
{
    load("main", page_html(false), kLocalPage);
    json found = js("main", R"(
        const internals = window.__SHELL_INTERNALS__;
        const seen = [];
        const once = internals.transformCallback((d) => seen.push('once:' + d), true);
        const many = internals.transformCallback((d) => seen.push('many:' + d));
        internals.runCallback(once, 1);
        internals.runCallback(once, 2);
        internals.runCallback(many, 3);
        internals.runCallback(many, 4);
        internals.unregisterCallback(many);
        internals.runCallback(many, 5);
        return {seen, warnings: window.__warnings.length, idType: typeof once, inRange: once >= 0 && once < 2 ** 32};
    )");
    EXPECT_EQ(found["seen"], (json {"once:1", "many:3", "many:4"}));
    // There are two warnings: one for the second run of the one-shot id, and one for the run of
    // many after it was unregistered.
    EXPECT_EQ(found["warnings"], 2);
    EXPECT_EQ(found["idType"], "number");
    // Ids must be numbers that fit in an unsigned 32-bit value.
    EXPECT_EQ(found["inRange"], true);
}

// A call with a wrong key is not run and gets no answer, through either
// transport; the shell names both keys on stderr.
TEST_F(PageContract, WrongInvokeKeyRunsNothingAndIsOnlyLogged)
{
    load("main", page_html(false), kLocalPage);
    std::string key = invoke_key(app());
    ASSERT_EQ(key.size(), 20u);
    int runs = g_counted_runs;
    // Everything written to stderr from here on is captured, to check the logged key mismatch.
    StderrCapture stderr_capture;

    json found = js("main", R"(
        const settle = (p) => Promise.race([
            p.then((r) => 'answered: ' + r.headers.get('Bridge-Response'), () => 'no answer'),
            new Promise((r) => setTimeout(() => r('pending'), 300))]);
        const viaScheme = await settle(fetch('ipc://localhost/counted', {method: 'POST', body: '{}', headers: {
            'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2',
            'Bridge-Invoke-Key': 'guessed-key-one'}}));
        const viaHandler = await Promise.race([
            window.ipc.postMessage(JSON.stringify({cmd: 'counted', callback: 1, error: 2, payload: {},
                origin: 'shell://localhost', frame: 'top', __BRIDGE_INVOKE_KEY__: 'guessed-key-two'}))
                .then((r) => r === undefined ? 'no answer' : 'answered: ' + r),
            new Promise((r) => setTimeout(() => r('pending'), 300))]);
        const withoutKey = await fetch('ipc://localhost/counted', {method: 'POST', body: '{}', headers: {
            'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2'}});
        return {viaScheme, viaHandler, withoutKey: [withoutKey.headers.get('Bridge-Response'), await withoutKey.text()]};
    )");
    EXPECT_EQ(found["viaScheme"], "no answer") << found;
    EXPECT_EQ(found["viaHandler"], "no answer") << found;
    EXPECT_EQ(found["withoutKey"], (json {"error", "missing Bridge-Invoke-Key header"}));
    EXPECT_EQ(g_counted_runs, runs);

    std::string logged = stderr_capture.text();
    EXPECT_NE(logged.find("wrong invoke key: expected " + key + ", received guessed-key-one\n"), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("wrong invoke key: expected " + key + ", received guessed-key-two\n"), std::string::npos)
        << logged;

    // The real page script still gets through.
    EXPECT_EQ(call("main", "counted"), (json {{"ok", nullptr}}));
    EXPECT_EQ(g_counted_runs, runs + 1);
}

// Requests made by hand, with the right key: each is answered with an error
// that names what is wrong, and none reaches a command.
TEST_F(PageContract, MalformedRequestsAreAnsweredWithWhatIsWrong)
{
    load("main", page_html(false), kLocalPage);
    int runs = g_counted_runs;
    std::string key = invoke_key(app());
    struct Case {
        std::string url;
        std::string headers;  // JS object source, merged over complete headers
        std::string body;
        std::string error;
    };
    const Case cases[] = {
        {"counted", "{'Bridge-Callback': undefined}", "{}", "missing Bridge-Callback header"},
        {"counted", "{'Bridge-Error': undefined}", "{}", "missing Bridge-Error header"},
        {"counted", "{'Bridge-Invoke-Key': undefined}", "{}", "missing Bridge-Invoke-Key header"},
        {"counted", "{'Content-Type': 'text/html'}", "{}",
            "unsupported Content-Type: text/html (expected application/json or application/octet-stream)"},
        {"", "{}", "{}", "the command name is missing from the request URL"},
        {"%zz", "{}", "{}", "the command name in the request URL cannot be read: %zz"},
        {"counted", "{}", "{not json", "the request body is not valid JSON"},
    };
    for (const auto& c : cases) {
        json answer = js("main", "const headers = Object.assign({'Content-Type': 'application/json', "
            "'Bridge-Callback': '1', 'Bridge-Error': '2', 'Bridge-Invoke-Key': " + json(key).dump() + "}, "
            + c.headers + ");"
            "for (const k of Object.keys(headers)) if (headers[k] === undefined) delete headers[k];"
            "const r = await fetch('ipc://localhost/" + c.url + "', {method: 'POST', headers, body: "
            + json(c.body).dump() + "});"
            "return [r.headers.get('Bridge-Response'), await r.text()];");
        ASSERT_EQ(answer.size(), 2u);
        EXPECT_EQ(answer[0], "error");
        // The parser's own reason may follow the error.
        EXPECT_TRUE(answer[1].get<std::string>().starts_with(c.error)) << c.url << " " << c.headers << ": " << answer;
    }
    EXPECT_EQ(g_counted_runs, runs);
}

TEST_F(PageContract, MalformedHandlerMessagesAreAnsweredWithWhatIsWrong)
{
    load("main", page_html(false), kLocalPage);
    int runs = g_counted_runs;
    struct Case {
        std::string message;  // JS source of what is posted
        std::string error;
    };
    // The key is JSON-encoded, so it can be pasted into the JavaScript source as a string literal.
    const std::string key = json(invoke_key(app())).dump();
    // complete is left unclosed on purpose; each case adds its own fields and the closing brace.
    const std::string complete = "{cmd: 'counted', callback: 1, error: 2, origin: 'shell://localhost', "
                                 "__BRIDGE_INVOKE_KEY__: " + key;
    const Case cases[] = {
        {"'not json'", "the bridge message is not valid JSON"},
        {"'[1]'", "the bridge message is not a JSON object"},
        {"JSON.stringify({})", "the bridge message lacks `__BRIDGE_INVOKE_KEY__`"},
        {"JSON.stringify({__BRIDGE_INVOKE_KEY__: " + key + "})", "the bridge message lacks `callback`"},
        {"JSON.stringify({callback: 1, error: 2, __BRIDGE_INVOKE_KEY__: " + key + "})", "the bridge message lacks `cmd`"},
        {"JSON.stringify({cmd: 'counted', callback: 1, error: 2, origin: 'x'})",
            "the bridge message lacks `__BRIDGE_INVOKE_KEY__`"},
        {"JSON.stringify(" + complete + ", binary: true, payload: [1, 300]})",
            "the bridge message's binary payload is not a byte array"},
        // Fields of unexpected types are ignored, not trusted and not fatal.
        {"JSON.stringify(" + complete + ", binary: 'yes', frame: 5, options: {headers: {a: 1}}})", ""},
    };
    for (const auto& c : cases) {
        // The handler's reply is JSON text, parsed below into ok and answer.
        json reply = js("main", "return await window.ipc.postMessage(" + c.message + ")");
        ASSERT_TRUE(reply.is_string()) << c.message << " -> " << reply;
        json answer = json::parse(reply.get<std::string>());
        if (c.error.empty()) {
            EXPECT_EQ(answer["ok"], true) << reply;
        } else {
            EXPECT_EQ(answer, (json {{"ok", false}, {"answer", {{"kind", "json"}, {"value", c.error}}}})) << c.message;
        }
    }
    // Only the final case, whose odd fields are ignored, reaches the command, so exactly one run
    // is added.
    EXPECT_EQ(g_counted_runs, runs + 1);
}

// Any page, with or without the key, can post a message or a body that is
// huge or nested without end. Each is answered with the limit it broke; the
// shell goes on serving the next call.
TEST_F(PageContract, DeepOrHugeCallsAreRefusedWithTheLimitTheyBroke)
{
    load("main", page_html(false), kLocalPage);
    int runs = g_counted_runs;
    const std::string key = json(invoke_key(app())).dump();
    struct Case {
        std::string name;
        std::string post;  // JS: a promise of [state, text]
        json answer;       // a reply is compared parsed
    };
    // Messages go straight to the handler as a page's own code can post them.
    auto post = [](const std::string& text) {
        // This posts to the WebKit handler directly, skipping the window.ipc wrapper, just as any
        // page code could.
        return "window.webkit.messageHandlers.ipc.postMessage(" + text + ").then((r) => ['reply', r])";
    };
    auto fetch = [&](const std::string& body) {
        return "fetch('ipc://localhost/counted', {method: 'POST', body: " + body
            + ", headers: {'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2', "
              "'Bridge-Invoke-Key': " + key + "}}).then(async (r) => [r.headers.get('Bridge-Response'), await r.text()])";
    };
    auto reply = [](const std::string& error) {
        return json {{"ok", false}, {"answer", {{"kind", "json"}, {"value", error}}}};
    };
    // 300,000 opening brackets followed by 300,000 closing ones make 600,000 characters, far past
    // the 512-level limit.
    const std::string deep = "'['.repeat(300000) + ']'.repeat(300000)";
    // 64 MiB of x plus two quote marks is 67,108,866 bytes, two bytes over the 67,108,864-byte
    // limit.
    const std::string huge = "'\"' + 'x'.repeat(64 * 1024 * 1024) + '\"'";
    const Case cases[] = {
        {"no key, 600 KB nested 300,000 deep",
            post("'{\"cmd\":\"counted\",\"callback\":1,\"error\":2,\"payload\":' + " + deep + " + '}'"),
            reply("the bridge message is nested deeper than 512 levels")},
        {"right key, nested 300,000 deep",
            post("'{\"__BRIDGE_INVOKE_KEY__\":' + JSON.stringify(" + key + ") + ',\"cmd\":\"counted\",\"callback\":1,"
                 "\"error\":2,\"origin\":\"shell://localhost\",\"payload\":' + " + deep + " + '}'"),
            reply("the bridge message is nested deeper than 512 levels")},
        {"no key, over 64 MiB", post(huge), reply("the bridge message is larger than 67108864 bytes")},
        {"scheme body nested 300,000 deep", fetch(deep), "the request body is nested deeper than 512 levels"},
        {"scheme body over 64 MiB", fetch(huge), "the request body is larger than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        json answer = js("main", "return await " + c.post + ";");
        ASSERT_EQ(answer.size(), 2u) << c.name << ": " << answer.dump().substr(0, 300);
        // A handler message gets the error as its reply; a scheme call as an
        // error answer.
        EXPECT_EQ(answer[0], c.post.starts_with("fetch") ? "error" : "reply") << c.name;
        // With false as its third argument, json::parse returns a discarded value instead of
        // throwing, so a reply that is not JSON fails the comparison rather than the test run.
        json got = answer[0] == "reply" && answer[1].is_string() ? json::parse(answer[1].get<std::string>(), nullptr, false)
                                                                 : answer[1];
        EXPECT_EQ(got, c.answer) << c.name;
    }
    EXPECT_EQ(g_counted_runs, runs);
    // After every refusal, a normal call still succeeds.
    EXPECT_EQ(call("main", "counted"), (json {{"ok", nullptr}}));
}

// Page code that replaces every built-in the transports use, before it makes
// calls, sees the calls' arguments but never the key.
TEST_F(PageContract, PageCodeCannotObserveTheInvokeKey)
{
    for (bool blocked : {false, true}) {
        // With blocked set, the CSP page makes the call go through the message handler instead of
        // the scheme.
        load("main", page_html(blocked), kLocalPage);
        json seen = js("main", R"(
            const seen = [];
            const realStringify = JSON.stringify;
            let noting = false;
            const note = (v) => {
                if (noting) return;
                noting = true;
                try { seen.push(typeof v === 'string' ? v : realStringify(v)); } catch (e) {}
                noting = false;
            };
            const realFetch = window.fetch;
            window.fetch = function (...args) { note(args); return Reflect.apply(realFetch, this, args); };
            JSON.stringify = function (...args) { const r = Reflect.apply(realStringify, this, args); note(r); return r; };
            const realCall = Function.prototype.call;
            Function.prototype.call = function (...args) { note(args); return Reflect.apply(this, args[0], args.slice(1)); };
            Object.defineProperty(Object.prototype, 'signal', {get() { note(this); return undefined; }, configurable: true});
            Object.defineProperty(Object.prototype, Symbol.iterator, {get() { note(this); return undefined; }, configurable: true});
            Object.prototype.toJSON = function () { note(Object.assign({}, this)); return this; };
            const handler = window.webkit.messageHandlers.ipc;
            const realPost = handler.postMessage;
            handler.postMessage = function (text) { note(text); return Reflect.apply(realPost, this, [text]); };
            Object.getPrototypeOf(handler).postMessage = handler.postMessage;
            let result;
            try { result = await window.__SHELL_INTERNALS__.invoke('echo', {a: 1}, {headers: {'X-Test': 'h'}}); }
            catch (e) { result = 'failed: ' + e; }
            delete Object.prototype.signal;
            delete Object.prototype[Symbol.iterator];
            delete Object.prototype.toJSON;
            Function.prototype.call = realCall;
            const sources = Object.values(window.__SHELL_INTERNALS__)
                .filter((v) => typeof v === 'function').map((f) => f.toString());
            return {seen: seen.join('\n'), sources: sources.join('\n'), result: result.header,
                internals: realStringify(window.__SHELL_INTERNALS__)};
        )");
        std::string key = invoke_key(app());
        EXPECT_EQ(seen["result"], "h") << (blocked ? "handler: " : "scheme: ") << seen;
        for (const char* where : {"seen", "sources", "internals"})
            EXPECT_EQ(seen[where].get<std::string>().find(key), std::string::npos)
                << where << (blocked ? " (handler)" : " (scheme)");
    }
}

} // namespace
} // namespace vesko::bridge::testing
