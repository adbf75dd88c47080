/*
 * Covers notifications from a JSON record to what gets shown. read_notification_options accepts
 * every known option field but keeps only title, body, icon and sound, and it reports wrong types
 * and sizes with exact messages. make_notification fills missing values from the executable and
 * product names. Libunity::load fails with a message that either lists every candidate it tried or
 * names a missing function.
 */
#include "notify/DesktopNotification.h"
#include "notify/NotificationOptions.h"
#include "platform/Libunity.h"

#include <gtest/gtest.h>

namespace vesko::notify {
namespace {

using nlohmann::json;

TEST(NotificationOptions, AllTwentyFieldsAreAcceptedAndFourAreUsed)
{
    const json record = {
        {"id", -7},
        {"channelId", "messages"},
        {"title", "New message"},
        {"body", "From Ana"},
        {"schedule", {{"at", {{"date", "2026-12-12T10:00:00Z"}}}}},
        {"largeBody", "From Ana: lunch?"},
        {"summary", "1 new"},
        {"actionTypeId", "reply"},
        {"group", "chat"},
        {"groupSummary", false},
        {"sound", "message-new-instant"},
        {"inboxLines", {"one", "two"}},
        {"icon", "mail-unread"},
        {"largeIcon", "avatar"},
        {"iconColor", "#ff0000"},
        {"attachments", {{{"id", "a"}, {"url", "file:///tmp/a.png"}}}},
        {"extra", {{"thread", 42}}},
        {"ongoing", false},
        {"autoCancel", true},
        {"silent", false},
        {"tag", 5},  // unknown keys are nobody's business here
    };
    auto options = read_notification_options(record);
    ASSERT_TRUE(options) << options.error().message;
    EXPECT_EQ(options->title, "New message");
    EXPECT_EQ(options->body, "From Ana");
    EXPECT_EQ(options->icon, "mail-unread");
    EXPECT_EQ(options->sound, "message-new-instant");

    // Null is absent, for every field.
    json nulls = json::object();
    // Every key of the full record is set to null here. The read must then treat null like a
    // missing field for all twenty keys, which leaves all four kept fields empty.
    for (const auto& [key, value] : record.items())
        nulls[key] = nullptr;
    auto empty = read_notification_options(nulls);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_FALSE(empty->title || empty->body || empty->icon || empty->sound);
}

TEST(NotificationOptions, AFieldOfTheWrongTypeOrSizeIsRefused)
{
    const std::string long_text(kMaxOptionText + 1, 'x');
    // Each message names the field in backticks, then the kind of fault, then the offending value
    // when it is a scalar, then what was expected. A container value is named only by its kind,
    // map or sequence.
    const std::pair<json, std::string> cases[] = {
        {json::array(), "invalid type: sequence, expected a map"},
        {"Hi", "invalid type: string \"Hi\", expected a map"},
        {{{"title", 5}}, "field `title`: invalid type: integer `5`, expected a string"},
        {{{"body", {{"text", "b"}}}}, "field `body`: invalid type: map, expected a string"},
        {{{"icon", true}}, "field `icon`: invalid type: boolean `true`, expected a string"},
        {{{"sound", 1.5}}, "field `sound`: invalid type: floating point `1.5`, expected a string"},
        {{{"id", 2147483648}}, "field `id`: invalid value: integer `2147483648`, expected i32"},
        {{{"id", "1"}}, "field `id`: invalid type: string \"1\", expected i32"},
        {{{"silent", "yes"}}, "field `silent`: invalid type: string \"yes\", expected a boolean"},
        {{{"schedule", "tomorrow"}}, "field `schedule`: invalid type: string \"tomorrow\", expected a map"},
        {{{"extra", {1, 2}}}, "field `extra`: invalid type: sequence, expected a map"},
        {{{"inboxLines", {"a", 2}}}, "field `inboxLines`: invalid type: integer `2`, expected a string"},
        {{{"attachments", {{{"id", "a"}}}}}, "field `attachments`: missing field `url`"},
        {{{"attachments", {"a.png"}}}, "field `attachments`: invalid type: string \"a.png\", expected a map"},
        {{{"body", long_text}},
            "field `body`: invalid length 65537, expected a string of at most 65536 bytes"},
        {{{"inboxLines", json(std::vector<std::string>(kMaxOptionItems + 1, "l"))}},
            "field `inboxLines`: invalid length 257, expected at most 256 elements"},
    };
    for (const auto& [record, reason] : cases) {
        auto options = read_notification_options(record);
        ASSERT_FALSE(options) << record.dump().substr(0, 80);
        EXPECT_EQ(options.error().message, reason);
    }
    // The longest allowed text is fine.
    EXPECT_TRUE(read_notification_options({{"body", std::string(kMaxOptionText, 'x')}}));
}

TEST(DesktopNotification, DefaultsAreTheProductNameTheExecutableAndNoBody)
{
    // With no options, app_name and app_icon both fall back to the executable name, the summary
    // falls back to the product name, and the body is empty.
    auto bare = make_notification({}, "vesko-desktop", "Vesko");
    EXPECT_EQ(bare.app_name, "vesko-desktop");
    EXPECT_EQ(bare.app_icon, "vesko-desktop");
    EXPECT_EQ(bare.summary, "Vesko");
    EXPECT_EQ(bare.body, "");
    EXPECT_EQ(bare.sound, std::nullopt);

    // Options are given in the order title, body, icon, sound. A given icon replaces app_icon, but
    // app_name stays the executable name.
    auto full = make_notification({"Hi", "There", "mail-unread", "bell"}, "vesko-desktop", "Vesko");
    EXPECT_EQ(full.app_name, "vesko-desktop");
    EXPECT_EQ(full.app_icon, "mail-unread");
    EXPECT_EQ(full.summary, "Hi");
    EXPECT_EQ(full.body, "There");
    EXPECT_EQ(full.sound, "bell");
}

TEST(Libunity, IsUnsupportedWhenNoCandidateLoadsOrOneLacksTheLauncherFunctions)
{
    const char* absent[] = {"libunity.so.4-not-here", "libunity.so.6-not-here"};
    auto none = platform::Libunity::load(absent);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "libunity not found (tried libunity.so.4-not-here, libunity.so.6-not-here)");

    // A library that loads but is not libunity.
    const char* other[] = {"libunity.so.4-not-here", "libglib-2.0.so.0"};
    auto wrong = platform::Libunity::load(other);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message.rfind("libunity lacks unity_inspector_get_default, ", 0), 0u)
        << wrong.error().message;
}

} // namespace
} // namespace vesko::notify
