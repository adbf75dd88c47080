/*
 * Checks parse_channel_string, which accepts only the exact prefix __CHANNEL__: followed by plain
 * decimal digits that fit in 32 bits, and which refuses every other text with one fixed message.
 */
#include "bridge/Channel.h"

#include <gtest/gtest.h>

#include <optional>

namespace vesko::bridge {
namespace {

TEST(ChannelString, ReadsTheCallbackIdOrRefuses)
{
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> id;
    };
    // 0 and 4294967295 bound the accepted range; 2^32, signs, spaces, trailing letters, hex and a
    // lower-case prefix are all refused.
    const Case cases[] = {
        {"__CHANNEL__:0", 0},
        {"__CHANNEL__:42", 42},
        {"__CHANNEL__:4294967295", 4294967295u},
        {"__CHANNEL__:", std::nullopt},
        {"__CHANNEL__:4294967296", std::nullopt},  // beyond 32 bits
        {"__CHANNEL__:-1", std::nullopt},
        {"__CHANNEL__:+1", std::nullopt},
        {"__CHANNEL__: 1", std::nullopt},
        {"__CHANNEL__:1 ", std::nullopt},
        {"__CHANNEL__:12abc", std::nullopt},
        {"__CHANNEL__:0x10", std::nullopt},
        {"__channel__:1", std::nullopt},
        {"CHANNEL:1", std::nullopt},
        {"1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto id = parse_channel_string(c.text);
        if (c.id) {
            EXPECT_EQ(id.value(), *c.id) << c.text;
        } else {
            ASSERT_FALSE(id) << c.text;
            EXPECT_EQ(id.error().message, "invalid channel string") << c.text;
        }
    }
}

} // namespace
} // namespace vesko::bridge
