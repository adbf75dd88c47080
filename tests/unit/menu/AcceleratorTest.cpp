/*
 * Checks parse_accelerator, which reads a text of '+'-separated tokens into a modifier bitmask and
 * one key character, or gives no shortcut when any token is unknown or empty.
 */
#include "menu/Accelerator.h"

#include <gtest/gtest.h>

namespace vesko::menu {
namespace {

// An empty expected value means the text gives no shortcut.
struct Case {
    const char* text;
    std::optional<Accelerator> expected;
};

TEST(Accelerator, ReadsModifiersAndKeyOrDropsTheText)
{
    // Modifiers are combined with '|'. The last token must be a single ASCII key, and letters are
    // raised to upper case. The key may be named "Plus", which reads as '=' since that key carries
    // "+". A literal "=" or "+", a missing key, two letters, or a non-ASCII letter gives no
    // shortcut.
    const Case cases[] {
        {"Cmd+1", Accelerator {kMeta, '1'}},
        {"Cmd+,", Accelerator {kMeta, ','}},
        {"Cmd+-", Accelerator {kMeta, '-'}},
        {"Cmd+[", Accelerator {kMeta, '['}},
        {"Cmd+]", Accelerator {kMeta, ']'}},
        {"Cmd+0", Accelerator {kMeta, '0'}},
        {"Cmd+Shift+N", Accelerator {kMeta | kShift, 'N'}},
        {"Cmd+Alt+I", Accelerator {kMeta | kAlt, 'I'}},
        {"Cmd+Q", Accelerator {kMeta, 'Q'}},
        // Tokens match without regard to case; letters read as the key.
        {"cmd+shift+r", Accelerator {kMeta | kShift, 'R'}},
        {"CMD+k", Accelerator {kMeta, 'K'}},
        // "Plus" is the "=" key, which carries "+".
        {"Cmd+Plus", Accelerator {kMeta, '='}},
        {"Ctrl+X", Accelerator {kControl, 'X'}},
        {"R", Accelerator {0, 'R'}},
        // Unknown keys and modifiers, empty tokens: no shortcut.
        {"Cmd+F13", std::nullopt},
        {"Cmd+=", std::nullopt},
        {"Cmd++", std::nullopt},
        {"Cmd+", std::nullopt},
        {"", std::nullopt},
        {"Hyper+A", std::nullopt},
        {"Cmd+Shift", std::nullopt},
        {"Cmd+AB", std::nullopt},
        {"+A", std::nullopt},
        {"Cmd+é", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_accelerator(c.text), c.expected) << c.text;
}

} // namespace
} // namespace vesko::menu
