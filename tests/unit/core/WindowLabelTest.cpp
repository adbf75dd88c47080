#include "core/Windows.h"

#include <gtest/gtest.h>

namespace vesko::core {
namespace {

TEST(WindowLabel, CountPlusOneOrTheNextFreeNumber)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "w1"},
        {{"main"}, "w2"},
        {{"main", "w2"}, "w3"},
        {{"w2"}, "w3"},                // main closed: "w2" would collide
        {{"main", "w3"}, "w4"},        // w2 closed
        {{"main", "w3", "w4"}, "w5"},  // gap below the count is not reused
        {{"w2", "w4", "w5"}, "w6"},
    };
    for (const auto& [open, expected] : cases)
        EXPECT_EQ(next_window_label(open), expected);
}

} // namespace
} // namespace vesko::core
