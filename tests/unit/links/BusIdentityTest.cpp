/*
 * Checks that bus_identity turns an application identifier into a D-Bus name and object path, and
 * refuses identifiers whose name would break D-Bus naming rules. It also checks lossy_utf8, which
 * replaces bytes that are not valid UTF-8.
 */
#include "links/SingleInstanceService.h"

#include <gtest/gtest.h>

namespace vesko::links {
namespace {

TEST(BusIdentity, DerivesNameAndPathFromTheIdentifier)
{
    // The name appends ".SingleInstance". The path turns dots into slashes and '-' into '_', since
    // path elements allow no hyphen: "a.b-c.d" becomes "/a/b_c/d/SingleInstance".
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"ai.vesko.desktop", "ai.vesko.desktop.SingleInstance", "/ai/vesko/desktop/SingleInstance"},
        {"a.b-c.d", "a.b-c.d.SingleInstance", "/a/b_c/d/SingleInstance"},
        {"x", "x.SingleInstance", "/x/SingleInstance"},
    };
    for (const auto& [identifier, name, path] : cases) {
        auto identity = bus_identity(identifier);
        ASSERT_TRUE(identity) << identifier << ": " << identity.error().message;
        EXPECT_EQ(identity->name, name);
        EXPECT_EQ(identity->path, path);
    }
}

TEST(BusIdentity, RefusesIdentifiersThatMakeNoValidNameOrPath)
{
    // Each refusal quotes the whole derived name. The cases cover an empty element, an element
    // that starts with a digit, a space, a leading ':' (the form of a unique name) and a name
    // longer than the 255 characters D-Bus allows.
    const std::pair<std::string, std::string> cases[] = {
        {"", "\".SingleInstance\" is not a valid bus name"},
        {".leading", "\".leading.SingleInstance\" is not a valid bus name"},
        {"a..b", "\"a..b.SingleInstance\" is not a valid bus name"},
        {"ai.1vesko", "\"ai.1vesko.SingleInstance\" is not a valid bus name"},
        {"ai.vesko desktop", "\"ai.vesko desktop.SingleInstance\" is not a valid bus name"},
        {":1.42", "\":1.42.SingleInstance\" is not a valid bus name"},
        {std::string(260, 'a'), "\"" + std::string(260, 'a') + ".SingleInstance\" is not a valid bus name"},
    };
    for (const auto& [identifier, message] : cases) {
        auto identity = bus_identity(identifier);
        ASSERT_FALSE(identity) << identifier;
        EXPECT_EQ(identity.error().message, message);
    }
}

TEST(LossyUtf8, ReplacesInvalidBytesAndKeepsValidText)
{
    EXPECT_EQ(lossy_utf8("vesko://open/caf\xc3\xa9"), "vesko://open/caf\xc3\xa9");
    // One bad byte becomes one U+FFFD, encoded as EF BF BD, and the text after it is kept.
    EXPECT_EQ(lossy_utf8("bad\xff" "end"), "bad\xef\xbf\xbd" "end");
    // A lead byte with no continuation byte is also replaced, not dropped.
    EXPECT_EQ(lossy_utf8("\xc3"), "\xef\xbf\xbd");
    EXPECT_EQ(lossy_utf8(""), "");
}

} // namespace
} // namespace vesko::links
