/*
 * Checks the Z85 encoder and the invoke key. z85_encode turns each group of four bytes into five
 * characters and refuses lengths that are not a multiple of four. generate_invoke_key yields Z85
 * text, invoke_key_matches compares whole keys, and wrong_key_line reports a mismatch.
 */
#include "bridge/InvokeKey.h"
#include "bridge/Z85.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

namespace vesko::bridge {
namespace {

TEST(Z85, EncodesKnownVectors)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string_view text;
    };
    // Four bytes give five characters, so eight bytes give ten and no bytes give an empty string.
    const Case cases[] = {
        {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},  // ZeroMQ RFC 32
        {{0x00, 0x00, 0x00, 0x00}, "00000"},
        {{0x00, 0x00, 0x00, 0x01}, "00001"},
        {{0x00, 0x00, 0x00, 0x55}, "00010"},  // 85 carries into the next digit
        {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},  // the largest group
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(z85_encode(c.bytes).value(), c.text);
}

TEST(Z85, RefusesInputThatIsNotWholeGroups)
{
    // Lengths on either side of a multiple of four, such as 3 and 5 or 15 and 17.
    for (std::size_t size : {1, 3, 5, 15, 17}) {
        std::vector<std::uint8_t> bytes(size, 0x42);
        EXPECT_FALSE(z85_encode(bytes)) << size;
    }
}

// Twenty Z85 characters correspond to sixteen bytes.
TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachTime)
{
    constexpr std::string_view alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        std::string key = generate_invoke_key();
        EXPECT_EQ(key.size(), 20u);
        EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
        seen.insert(key);
    }
    // No key repeats over eight calls.
    EXPECT_EQ(seen.size(), 8u);
}

TEST(InvokeKey, MatchesOnlyTheSameText)
{
    EXPECT_TRUE(invoke_key_matches("abcdefghij0123456789", "abcdefghij0123456789"));
    EXPECT_FALSE(invoke_key_matches("abcdefghij0123456789", "abcdefghij012345678A"));
    // A prefix does not match: the lengths must agree too.
    EXPECT_FALSE(invoke_key_matches("abcdefghij0123456789", "abcdefghij012345678"));
    EXPECT_FALSE(invoke_key_matches("abcdefghij0123456789", ""));
}

TEST(InvokeKey, WrongKeyLineNamesBothKeysAndCannotForgeLogLines)
{
    EXPECT_EQ(wrong_key_line("expectedkey", "guess"),
        "bridge: refused a page call with a wrong invoke key: expected expectedkey, received guess");

    // A page chooses the received text: control characters are escaped and a
    // long text is cut, so it can neither start a line of its own nor flood.
    std::string line = wrong_key_line("k", "x\nfake line\x1b[31m" + std::string(500, 'a'));
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_NE(line.find("x\\x0afake line\\x1b[31m"), std::string::npos);
    EXPECT_LT(line.size(), 200u);
    EXPECT_TRUE(line.ends_with("..."));
}

} // namespace
} // namespace vesko::bridge
