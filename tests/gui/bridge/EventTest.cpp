/*
 * Tests the event bus that connects the shell with its pages. Two windows, "main" and "w2", load
 * the same listener page, and each registers listeners with a target through the page's own
 * invoke. Events are then emitted from the shell and from pages, and the test reads back what each
 * page recorded. heard_until ends each round: it emits a fresh marker with no target and waits
 * until both pages have heard it. It then empties both records, so each check sees only that
 * round's deliveries. Because the wait needs both pages to hear the marker, every test registers
 * at least one listener in each window first.
 */
#include "BridgeTestSupport.h"

#include "bridge/Events.h"

namespace vesko::bridge::testing {
namespace {

// Each page keeps what reached its listeners in window.__events as
// "tag:payload" texts; window.__listen(tag, target) registers one.
const std::string kListenerPage = page_html(false, R"(<script>
    window.__events = [];
    window.__ids = {};
    window.__listen = async (tag, target) => {
        const internals = window.__SHELL_INTERNALS__;
        const handler = internals.transformCallback((e) => {
            window.__events.push(tag + ':' + JSON.stringify(e.payload));
            if (e.event !== 'test:ev' || e.id !== window.__ids[tag]) window.__events.push(tag + ':malformed');
        });
        window.__ids[tag] = await internals.invoke('plugin:event|listen', {event: 'test:ev', target, handler});
        return window.__ids[tag];
    };
</script>)");

class Events : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        // Both windows get a fresh document per test; a new document starts with no listeners (see
        // ANewDocumentInheritsNoListeners), so nothing registered by an earlier test can deliver
        // here.
        load("main", kListenerPage, kLocalPage);
        load("w2", kListenerPage, kLocalPage);
    }

    // What each page heard, once the marker emitted last has reached both:
    // deliveries to a page run in order, so nothing sent earlier is still
    // on its way.
    std::pair<json, json> heard_until(const std::string& marker)
    {
        // An emission with no target reaches every listener, whatever target the listener named,
        // so the marker lands in both pages.
        app().events().emit("test:ev", marker);
        std::string wanted = "\"" + marker + "\"";
        auto arrived = [&](const std::string& label) {
            // wanted is the marker as its JSON payload text, e.g. m1 becomes "m1" with quotes; a
            // record such as A:"m1" ends with it.
            return js(label, "return window.__events.some((e) => e.endsWith(" + json(wanted).dump() + "))") == true;
        };
        EXPECT_TRUE(spin_until([&] { return arrived("main") && arrived("w2"); }, 5s)) << marker;
        // splice(0) returns the whole array and empties it in one step, so the next round starts
        // from nothing.
        return {js("main", "return window.__events.splice(0)"), js("w2", "return window.__events.splice(0)")};
    }
};

TEST_F(Events, EachEmissionReachesTheListenersWhoseTargetMatches)
{
    ASSERT_TRUE(js("main", "return await window.__listen('A', null)").is_number());
    ASSERT_TRUE(js("main", "return await window.__listen('B', 'main')").is_number());
    ASSERT_TRUE(js("w2", "return await window.__listen('C', {kind: 'Window', label: 'w2'})").is_number());
    ASSERT_TRUE(js("w2", "return await window.__listen('D', 'main')").is_number());
    std::vector<json> in_process;
    std::uint32_t shell_listener = app().events().listen("test:ev", std::string("w2"),
        [&](const core::AppEvent& e) { in_process.push_back(e.payload); });

    app().events().emit("test:ev", 1, std::string("w2"));
    auto [main, w2] = heard_until("m1");
    // Payload 1 went to w2. A has a null target, so it hears everything; B targets main, so it
    // hears only the marker. In w2, C targets w2 and hears both, while D hears only the marker.
    EXPECT_EQ(main, (json {"A:1", "A:\"m1\"", "B:\"m1\""}));
    EXPECT_EQ(w2, (json {"C:1", "C:\"m1\"", "D:\"m1\""}));

    // From a page: to everyone, and to one window.
    EXPECT_EQ(call("main", "plugin:event|emit", "{event: 'test:ev', payload: 2}"), (json {{"ok", nullptr}}));
    EXPECT_EQ(call("w2", "plugin:event|emit_to", "{target: 'main', event: 'test:ev', payload: 3}"),
        (json {{"ok", nullptr}}));
    std::tie(main, w2) = heard_until("m2");
    // Matching goes by the listener's declared target, not by the page it lives in. D sits in w2
    // but targets main, so it hears emit_to main (3). C, which targets w2, does not hear 3.
    EXPECT_EQ(main, (json {"A:2", "B:2", "A:3", "B:3", "A:\"m2\"", "B:\"m2\""}));
    EXPECT_EQ(w2, (json {"C:2", "D:2", "D:3", "C:\"m2\"", "D:\"m2\""}));
    EXPECT_EQ(in_process, (json {1, "m1", 2, "m2"}));
    app().events().unlisten("test:ev", shell_listener);
}

TEST_F(Events, APageRemovesOnlyItsOwnListeners)
{
    std::uint32_t a = js("main", "return await window.__listen('A', null)").get<std::uint32_t>();
    std::uint32_t b = js("main", "return await window.__listen('B', null)").get<std::uint32_t>();
    ASSERT_TRUE(js("w2", "return await window.__listen('C', null)").is_number());

    // w2 names main's listener: accepted, and nothing happens to it.
    EXPECT_EQ(call("w2", "plugin:event|unlisten", "{event: 'test:ev', eventId: " + std::to_string(b) + "}"),
        (json {{"ok", nullptr}}));
    // main removes A through the shell, so only B is left in main for the marker.
    EXPECT_EQ(call("main", "plugin:event|unlisten", "{event: 'test:ev', eventId: " + std::to_string(a) + "}"),
        (json {{"ok", nullptr}}));
    auto [main, w2] = heard_until("m1");
    EXPECT_EQ(main, (json {"B:\"m1\""}));
    EXPECT_EQ(w2, (json {"C:\"m1\""}));

    // The page side alone: the shell still delivers, the page drops it.
    js("main", "window.__SHELL_EVENT_INTERNALS__.unregisterListener('test:ev', " + std::to_string(b) + ")");
    ASSERT_TRUE(js("main", "return await window.__listen('Z', null)").is_number());
    std::tie(main, w2) = heard_until("m2");
    EXPECT_EQ(main, (json {"Z:\"m2\""}));
    // The single warning comes from the delivery to b that arrived with no page callback to run.
    EXPECT_EQ(js("main", "return window.__warnings.length"), 1);
}

TEST_F(Events, ANewDocumentInheritsNoListeners)
{
    ASSERT_TRUE(js("w2", "return await window.__listen('old', null)").is_number());
    load("w2", kListenerPage, kLocalPage);
    ASSERT_TRUE(js("w2", "return await window.__listen('new', null)").is_number());
    // main needs a listener as well, because heard_until waits for both pages.
    ASSERT_TRUE(js("main", "return await window.__listen('A', null)").is_number());
    auto [main, w2] = heard_until("m1");
    EXPECT_EQ(w2, (json {"new:\"m1\""}));
    // The old listener would have run into the new page as an unknown callback.
    EXPECT_EQ(js("w2", "return window.__warnings"), json::array());
}

TEST_F(Events, InvalidEventNamesAreRefused)
{
    const std::string message = "only alphanumeric, '-', '/', ':', '_' permitted for event names: ";
    EXPECT_EQ(call("main", "plugin:event|listen", "{event: 'no spaces', handler: 1}"),
        (json {{"error", message + "no spaces"}}));
    EXPECT_EQ(call("main", "plugin:event|emit", "{event: 'a.b'}"), (json {{"error", message + "a.b"}}));
    EXPECT_EQ(call("main", "plugin:event|emit_to", "{target: 'main', event: 'a*'}"), (json {{"error", message + "a*"}}));
    // With an empty name, the error is the fixed prefix and nothing after it.
    EXPECT_EQ(call("main", "plugin:event|unlisten", "{event: '', eventId: 1}"), (json {{"error", message}}));
}

} // namespace
} // namespace vesko::bridge::testing
