/*
 * Checks validate_event_name: names made of ASCII letters, digits and '-', '/', ':' and '_' pass,
 * and anything else fails with a message ending in the name.
 */
#include "bridge/Events.h"

#include <gtest/gtest.h>

namespace vesko::bridge {
namespace {

TEST(EventName, PermitsLettersDigitsAndFourMarks)
{
    for (std::string_view name : {"vesko://palette", "vesko://check-updates", "a", "Z9", "ns:event_name/sub-part"})
        EXPECT_TRUE(validate_event_name(name)) << name;
}

TEST(EventName, RefusesAnythingElseWithTheExactMessage)
{
    // Non-ASCII bytes are refused as well, and so is the empty name.
    for (std::string_view name : {"with space", "dot.ted", "star*", "new\nline", "caf\xc3\xa9", "semi;colon", ""}) {
        auto result = validate_event_name(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().message,
            "only alphanumeric, '-', '/', ':', '_' permitted for event names: " + std::string(name));
    }
}

} // namespace
} // namespace vesko::bridge
