/*
 * Checks parse_version, to_string, compare_precedence and compare_versions for versions of the
 * form major.minor.patch, with optional pre-release and build identifiers. Text that parses is
 * written back unchanged. Malformed text gives a message naming the part being read. Two orders
 * are tested: precedence, which ignores build metadata, and a full order that also ranks by it.
 */
#include "updater/Version.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::updater {
namespace {

// A parse failure is recorded as a test failure, but a default Version is still returned so the
// calling test can go on.
Version parsed(std::string_view text)
{
    auto version = parse_version(text);
    EXPECT_TRUE(version) << text << ": " << version.error().message;
    return version.value_or(Version {});
}

TEST(Version, ParsesEveryPartAndWritesTheCanonicalTextBack)
{
    const Version full = parsed("1.22.333-rc.1.x-y+build.007.Z");
    EXPECT_EQ(full.major, 1u);
    EXPECT_EQ(full.minor, 22u);
    EXPECT_EQ(full.patch, 333u);
    EXPECT_EQ(full.pre_release, (std::vector<std::string> {"rc", "1", "x-y"}));
    EXPECT_EQ(full.build, (std::vector<std::string> {"build", "007", "Z"}));

    // 18446744073709551615 is the largest 64-bit unsigned value and is accepted in a core number.
    // A numeric pre-release identifier longer than that is still accepted and written back digit
    // for digit.
    for (std::string_view text : {"0.0.0", "1.0.0-0", "1.0.0-0a", "1.0.0--", "1.0.0+0", "1.0.0-alpha+001",
             "18446744073709551615.0.0", "1.0.0-99999999999999999999999"}) {
        EXPECT_EQ(to_string(parsed(text)), text);
    }
}

TEST(Version, RefusesMalformedTextsSayingWhatIsWrong)
{
    // Leading zeros are refused in core numbers and in numeric pre-release identifiers, but "+0"
    // and "+001" pass in build metadata. A non-ASCII byte is shown as \x with two hex digits.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "unexpected end of input while parsing major version number"},
        {"1", "unexpected end of input while parsing minor version number"},
        {"1.0", "unexpected end of input while parsing patch version number"},
        {"1.0.", "unexpected end of input while parsing patch version number"},
        {"v1.0.0", "unexpected character 'v' while parsing major version number"},
        {"1.x.0", "unexpected character 'x' while parsing minor version number"},
        {"1,0.0", "unexpected character ',' after major version number"},
        {"01.0.0", "invalid leading zero in major version number"},
        {"1.00.0", "invalid leading zero in minor version number"},
        {"1.0.01", "invalid leading zero in patch version number"},
        {"1.0.0-01", "invalid leading zero in pre-release identifier"},
        {"1.0.0-", "empty identifier segment in pre-release identifier"},
        {"1.0.0-a..b", "empty identifier segment in pre-release identifier"},
        {"1.0.0-+b", "empty identifier segment in pre-release identifier"},
        {"1.0.0+", "empty identifier segment in build metadata identifier"},
        {"1.0.0+a.", "empty identifier segment in build metadata identifier"},
        {"1.0.0-a_b", "unexpected character '_' in pre-release identifier"},
        {"1.0.0+a+b", "unexpected character '+' in build metadata identifier"},
        {"1.0.0 ", "unexpected character ' ' after patch version number"},
        {"1.0.0\n", "unexpected character '\\x0A' after patch version number"},
        {"1.0.0-\xC3\xA9", "unexpected character '\\xC3' in pre-release identifier"},
        {"18446744073709551616.0.0", "value of major version number exceeds the 64-bit range"},
        {"1.0.99999999999999999999", "value of patch version number exceeds the 64-bit range"},
    };
    for (const auto& [text, message] : cases) {
        auto version = parse_version(text);
        ASSERT_FALSE(version) << text;
        EXPECT_EQ(version.error().message, message) << text;
    }

    // 1106 characters is over the 1024-character limit, so the length message comes out instead of
    // any per-identifier check.
    const std::string long_text = "1.0.0-" + std::string(1100, 'a');
    auto version = parse_version(long_text);
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().message, "version text is longer than 1024 characters");
}

TEST(Version, OrdersByPrecedenceThenBuildMetadata)
{
    // Each version is strictly below the next one, in both orders.
    const std::string_view chain[] = {
        "0.9.0",
        "1.0.0-0",
        "1.0.0-2",
        "1.0.0-11",
        "1.0.0--", // below every digit in ASCII, still after numbers
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0-rc.1+build",
        "1.0.0",
        "1.0.0+1",
        "1.0.0+2",
        "1.0.0+10",
        "1.0.0+10.a",
        "1.0.0+hotfix",
        "1.0.0+hotfix.1",
        "1.0.1",
        "1.1.0",
        "2.0.0",
        "10.0.0",
    };
    // Pairs are checked both ways round. In the chain, numeric identifiers compare by value (2 <
    // 11) and come before alphanumeric ones, a longer identifier list ranks above its prefix, and
    // a version without a pre-release ranks above one with it. Build metadata matters only when
    // precedence is equal, and no metadata comes first.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        const Version lower = parsed(chain[i]);
        const Version higher = parsed(chain[i + 1]);
        EXPECT_EQ(compare_versions(lower, higher), std::strong_ordering::less) << chain[i] << " < " << chain[i + 1];
        EXPECT_EQ(compare_versions(higher, lower), std::strong_ordering::greater) << chain[i + 1] << " > " << chain[i];
    }

    // Precedence alone ignores build metadata; the full order tells apart
    // even numerically equal metadata spelled differently.
    const struct {
        // For "+01" against "+1", and "+B" against "+a", precedence is equal and the full order
        // decides by the text, in ASCII, where uppercase comes before lowercase. Pre-release
        // numbers beyond 64 bits still compare by value.
        std::string_view a, b;
        std::strong_ordering precedence, full;
    } pairs[] = {
        {"1.0.0+a", "1.0.0+b", std::strong_ordering::equal, std::strong_ordering::less},
        {"1.0.0", "1.0.0+hotfix", std::strong_ordering::equal, std::strong_ordering::less},
        {"1.0.0-rc.1+z", "1.0.0", std::strong_ordering::less, std::strong_ordering::less},
        {"1.0.0+01", "1.0.0+1", std::strong_ordering::equal, std::strong_ordering::less},
        {"1.0.0+B", "1.0.0+a", std::strong_ordering::equal, std::strong_ordering::less},
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000", std::strong_ordering::less,
            std::strong_ordering::less},
        {"2.3.4-x.7+m", "2.3.4-x.7+m", std::strong_ordering::equal, std::strong_ordering::equal},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(compare_precedence(parsed(p.a), parsed(p.b)), p.precedence) << p.a << " vs " << p.b;
        EXPECT_EQ(compare_versions(parsed(p.a), parsed(p.b)), p.full) << p.a << " vs " << p.b;
    }
}

} // namespace
} // namespace vesko::updater
