/*
 * Tests the three endpoint helpers. encode_version percent-encodes a version for a URL,
 * expand_endpoint substitutes the placeholders and then requires the result to parse as an
 * absolute URL, and url_scheme returns the lowercased scheme of an absolute URL.
 */
#include "updater/Endpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::updater {
namespace {

// Only plus signs, control bytes below 0x20 and DEL (0x7F) are encoded; hyphens and dots stay. For
// example, the build metadata in 1.0.0+build.7 becomes 1.0.0%2Bbuild.7, and \x01 becomes %01.
TEST(Endpoint, EncodesOnlyControlCharactersDelAndPlusInTheVersion)
{
    const std::pair<Version, std::string_view> cases[] = {
        {Version {1, 0, 0, {}, {"build", "7"}}, "1.0.0%2Bbuild.7"},
        {Version {1, 0, 0, {"rc-1", "x"}, {}}, "1.0.0-rc-1.x"},
        {Version {1, 0, 0, {"a\x01", "b\x7F"}, {"\x1F"}}, "1.0.0-a%01.b%7F%2B%1F"},
        {Version {2, 10, 0, {}, {}}, "2.10.0"},
    };
    for (const auto& [version, encoded] : cases)
        EXPECT_EQ(encode_version(version), encoded);
}

TEST(Endpoint, FillsEveryPlaceholderInPathAndQueryInBothForms)
{
    // Values are current version, target, arch and bundle type, inserted verbatim, which is why
    // the version arrives already encoded.
    const Placeholders values {"1.0.0%2Bbuild.7", "linux", "x86_64", "appimage"};
    // Braces written literally or percent-encoded as %7B%7B…%7D%7D both expand. A placeholder
    // repeated anywhere, including the fragment, is replaced each time. An unknown placeholder is
    // left as written. The scheme comes back lowercased.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://app.vesko.ai/api/desktop/update/{{target}}/{{arch}}/{{current_version}}",
            "https://app.vesko.ai/api/desktop/update/linux/x86_64/1.0.0%2Bbuild.7"},
        {"https://h.invalid/api/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/"
         "%7B%7Bbundle_type%7D%7D",
            "https://h.invalid/api/linux/x86_64/1.0.0%2Bbuild.7/appimage"},
        {"https://h.invalid/api/{{target}}?v={{current_version}}&b={{bundle_type}}&t={{target}}",
            "https://h.invalid/api/linux?v=1.0.0%2Bbuild.7&b=appimage&t=linux"},
        {"http://127.0.0.1:8080/u?a={{arch}}#{{target}}", "http://127.0.0.1:8080/u?a=x86_64#linux"},
        {"HTTPS://h.invalid/{{unknown}}/latest.json", "https://h.invalid/{{unknown}}/latest.json"},
    };
    for (const auto& [endpoint, expanded] : cases) {
        auto url = expand_endpoint(endpoint, values);
        ASSERT_TRUE(url) << endpoint << ": " << url.error().message;
        EXPECT_EQ(*url, expanded);
    }
}

TEST(Endpoint, RefusesWhatIsNotAnAbsoluteUrlAfterExpansionWithTheParsersMessage)
{
    // Parsing happens after expansion, so a template starting with {{target}} is relative, and an
    // empty template fails the same way. The messages are the URL parser's own.
    const std::pair<std::string, std::string_view> cases[] = {
        {"{{target}}/update.json", "URI is not absolute, and no base URI was provided"},
        {"https://h.invalid/%zz/{{target}}", "Invalid %-encoding in URI"},
        {"", "URI is not absolute, and no base URI was provided"},
        {"https:/..//h.invalid/{{target}}", "a URL whose path begins with \"//\" must have a host"},
    };
    for (const auto& [endpoint, message] : cases) {
        auto url = expand_endpoint(endpoint, {"1.0.0", "linux", "x86_64", "appimage"});
        ASSERT_FALSE(url) << endpoint;
        EXPECT_EQ(url.error().message, message) << endpoint;
    }
    // A caller's target can break the address too.
    auto url = expand_endpoint("https://h.invalid/{{target}}", {"1.0.0", "%g", "x86_64", "appimage"});
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().message, "Invalid %-encoding in URI");
}

TEST(Endpoint, UrlSchemeIsLowerCaseAndNeedsAnAbsoluteUrl)
{
    // The scheme is lowercased, works on a template whose braces are still unexpanded, and need
    // not be http or https.
    EXPECT_EQ(url_scheme("HTTP://Example.invalid/x"), "http");
    EXPECT_EQ(url_scheme("https://h.invalid/{{target}}?v={{current_version}}"), "https");
    EXPECT_EQ(url_scheme("socks5://127.0.0.1:1080"), "socks5");
    auto relative = url_scheme("h.invalid/update");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().message, "URI is not absolute, and no base URI was provided");
}

} // namespace
} // namespace vesko::updater
