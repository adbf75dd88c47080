/*
 * Checks that each frame is judged by its own origin rather than by the page that embeds it. The
 * suite runs twice, once per transport. With the parameter false, calls go through the custom
 * scheme. With it true, a Content-Security-Policy of connect-src 'self' is added, which blocks
 * fetches to the scheme, and the suite is named MessageHandler. One test embeds a frame served
 * from a loopback server on another origin. The other embeds a srcdoc frame that shares the
 * shell's origin, yet is still denied listeners and channels.
 */
#include "BridgeTestSupport.h"

namespace vesko::bridge::testing {
namespace {

// Each frame is judged by its own origin, through either transport: a frame
// embedded in a page of the shell's own origin gets none of that page's
// grants, and only the top-level page may receive pushed events.
class Frames : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { app(); }
    bool blocked() const { return GetParam(); }

    // The frame calls as soon as it loads and posts what it got to its parent.
    LoopbackServer server {[this](const HttpRequest&) {
        std::string csp = blocked() ? R"(<meta http-equiv="Content-Security-Policy" content="connect-src 'self'">)" : "";
        return HttpResponse {200, "text/html", "<!doctype html><html><head>" + csp + R"(</head><body><script>
            (async () => {
                const results = {};
                const calls = [['echo', 'echo', {}],
                               ['emit', 'plugin:event|emit', {event: 'test:frame'}]];
                for (const [name, cmd, args] of calls) {
                    try { results[name] = {ok: await window.__SHELL_INTERNALS__.invoke(cmd, args)}; }
                    catch (e) { results[name] = {error: e}; }
                }
                parent.postMessage(JSON.stringify({isShell: window.isShell, results}), '*');
            })();
        </script></body></html>)", {}};
    }};
};

INSTANTIATE_TEST_SUITE_P(Bridge, Frames, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "MessageHandler" : "Scheme"; });

TEST_P(Frames, AForeignFrameIsJudgedByItsOwnOrigin)
{
    // The promise subscribes to message events before the iframe starts loading, so the frame's
    // single postMessage cannot arrive unheard.
    load("main", page_html(false,
        "<script>window.__frame = new Promise((r) => addEventListener('message', (e) => r(JSON.parse(e.data))));"
        "</script><iframe src=\"" + server.url("/frame") + "\"></iframe>"), kLocalPage);
    json frame = js("main", "return await window.__frame");
    // The server's base URL with an empty path is what echo is expected to report as the frame's
    // origin.
    std::string frame_origin = server.url("");

    EXPECT_EQ(frame["isShell"], true) << frame;
    EXPECT_EQ(frame["results"]["echo"]["ok"]["origin"], frame_origin) << frame;
    EXPECT_EQ(frame["results"]["echo"]["ok"]["frame"], "embedded") << frame;
    // The frame's origin carries no grant for emit, so the ACL refuses it even though the
    // embedding page holds that grant.
    EXPECT_EQ(frame["results"]["emit"], (json {{"error", "Command plugin:event|emit not allowed by ACL"}})) << frame;

    // The page around it holds the grant.
    EXPECT_EQ(call("main", "plugin:event|emit", "{event: 'test:frame'}"), (json {{"ok", nullptr}}));
}

TEST_P(Frames, OnlyTheTopLevelPageReceivesEventsAndChannels)
{
    std::string csp = blocked() ? R"(<meta http-equiv="Content-Security-Policy" content="connect-src 'self'">)" : "";
    load("main", page_html(false, "<iframe srcdoc='" + csp + "<p>frame</p>'></iframe>"), kLocalPage);
    // The parent reaches into the same-origin frame's window and calls through the frame's own
    // internals, so each call is made as the embedded frame.
    json found = js("main", R"(
        const frame = document.querySelector('iframe').contentWindow;
        const internals = frame.__SHELL_INTERNALS__;
        const attempt = async (cmd, args) => {
            try { return {ok: await internals.invoke(cmd, args)}; } catch (e) { return {error: e}; }
        };
        const handler = internals.transformCallback(() => {});
        return {
            echo: await attempt('echo', {}),
            listen: await attempt('plugin:event|listen', {event: 'test:frame', handler}),
            stream: await attempt('stream', {channel: '__CHANNEL__:' + handler, messages: []}),
        };
    )");
    EXPECT_EQ(found["echo"]["ok"]["frame"], "embedded") << found;
    EXPECT_EQ(found["echo"]["ok"]["origin"], "shell://localhost") << found;
    EXPECT_EQ(found["listen"], (json {{"error", "event listeners are only available to the top-level page"}}));
    EXPECT_EQ(found["stream"], (json {{"error",
        "invalid args `channel` for command `stream`: channels are only available to the top-level page"}}));
}

} // namespace
} // namespace vesko::bridge::testing
