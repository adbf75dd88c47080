/*
 * Checks the bridge's channels through both transports. A worker streams messages of mixed kinds
 * and sizes into a page callback, and each message must arrive whole, in send order, with a rising
 * index. Arguments that do not name a channel must be refused with exact error texts. Each test
 * first loads a fresh local page in `main`, so page state such as window.__got starts empty.
 */
#include "BridgeTestSupport.h"

namespace vesko::bridge::testing {
namespace {

// The parameter becomes page_html's block_scheme. Its CSP meta tag allows connections only to
// 'self'.
class Channels : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Builds the shared application on the first test; later calls return the same one.
        app();
        load("main", page_html(GetParam()), kLocalPage);
    }
};

INSTANTIATE_TEST_SUITE_P(Bridge, Channels, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "MessageHandler" : "Scheme"; });

// Collects `count` messages of a channel that `stream` fills with `messages`;
// each message is reported as [index, kind, size, intact].
const char* kCollect = R"(
    window.__collect = async (id, messages, count) => {
        const internals = window.__SHELL_INTERNALS__;
        window.__got = window.__got || [];
        const start = window.__got.length;
        await internals.invoke('stream', {channel: '__CHANNEL__:' + id, messages});
        for (let i = 0; i < 200 && window.__got.length < start + count; i++)
            await new Promise((r) => setTimeout(r, 10));
        return window.__got.slice(start);
    };
    window.__open = () => window.__SHELL_INTERNALS__.transformCallback(({message, index}) => {
        if (message instanceof ArrayBuffer) {
            const bytes = new Uint8Array(message);
            window.__got.push([index, 'bytes', bytes.length, bytes.every((b) => b === 0xAB)]);
        } else {
            window.__got.push([index, 'json', message.fill.length, /^y*$/.test(message.fill)]);
        }
    });
)";

// Sizes run from 1 to 20000 in mixed order, yet the indices must come out 0..7 in send order.
TEST_P(Channels, MessagesArriveInOrderWithRisingIndexWhateverTheirSize)
{
    // Inline and queued messages interleave: a queued one must not be
    // overtaken by the small ones sent after it.
    json got = js("main", std::string(kCollect) + R"(
        window.__id = window.__open();
        const messages = [{json: 10}, {bytes: 5}, {json: 9000}, {bytes: 2000}, {json: 1}, {bytes: 1},
                          {json: 20000}, {json: 2}];
        return await window.__collect(window.__id, messages, messages.length);
    )");
    // Each entry is [index, kind, size, intact]. Intact means every byte is 0xAB or the fill is
    // all y's.
    json expected = {{0, "json", 10, true}, {1, "bytes", 5, true}, {2, "json", 9000, true}, {3, "bytes", 2000, true},
        {4, "json", 1, true}, {5, "bytes", 1, true}, {6, "json", 20000, true}, {7, "json", 2, true}};
    EXPECT_EQ(got, expected);

    // The same channel passed to a second call keeps counting.
    got = js("main", "return await window.__collect(window.__id, [{json: 3}, {bytes: 4000}], 2)");
    EXPECT_EQ(got, (json {{8, "json", 3, true}, {9, "bytes", 4000, true}}));
}

TEST_P(Channels, AnArgumentThatIsNoChannelIsRefused)
{
    // A string without the prefix, with a non-numeric id and with an empty id all fail with the
    // same message.
    for (const char* channel : {"'nope'", "'__CHANNEL__:x'", "'__CHANNEL__:'"})
        EXPECT_EQ(call("main", "stream", std::string("{channel: ") + channel + ", messages: []}"),
            (json {{"error", "invalid args `channel` for command `stream`: invalid channel string"}}))
            << channel;
    // A non-string argument fails on its type before the channel format is checked.
    EXPECT_EQ(call("main", "stream", "{channel: 5, messages: []}"),
        (json {{"error", "invalid args `channel` for command `stream`: invalid type: integer `5`, expected a string"}}));
}

} // namespace
} // namespace vesko::bridge::testing
