/*
 * Checks openable_url, which accepts only mailto:, tel:, and http or https URLs with a host, and
 * returns them in serialised form. Anything else is refused with one message that quotes the
 * input. The input's length is checked before it is parsed.
 */
#include "links/OpenerService.h"

#include <gtest/gtest.h>

namespace vesko::links {
namespace {

TEST(OpenerUrl, OpensOnlyWebMailAndPhoneAddresses)
{
    // Serialising lowers the scheme but keeps the host's case, and percent-encodes the space in
    // the mailto query.
    const std::pair<std::string, std::string> allowed[] = {
        {"https://example.invalid/a?b=1#c", "https://example.invalid/a?b=1#c"},
        {"http://example.invalid", "http://example.invalid"},
        {"HTTPS://Example.invalid/", "https://Example.invalid/"},
        {"mailto:someone@example.invalid?subject=Hi there", "mailto:someone@example.invalid?subject=Hi%20there"},
        {"tel:+49-30-1234", "tel:+49-30-1234"},
    };
    for (const auto& [url, opened] : allowed)
        EXPECT_EQ(openable_url(url).value_or("<refused>"), opened) << url;

    // A web scheme is not enough by itself: "http:" without "//", an empty host, and a bad percent
    // escape are all refused too.
    const std::string refused[] = {
        "file:///etc/passwd",
        "vesko://open/inbox",
        "javascript:alert(1)",
        "data:text/html,x",
        "ftp://example.invalid/",
        "smb://host/share",
        "http:example.invalid",  // no "//": not a web address
        "https:///path",
        "/relative",
        "",
        "https://example.invalid/%zz",
        "mailto:/..//example.invalid",  // parses, but has no text
    };
    for (const std::string& url : refused) {
        auto result = openable_url(url);
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error().message,
            "the opener only opens mailto:, tel:, http:// and https:// URLs, not: " + url);
    }
}

TEST(OpenerUrl, RefusesAnOverlongAddressBeforeParsingIt)
{
    // The prefix pushes this text past kMaxOpenerUrlBytes, which the message puts at 32768.
    std::string url = "https://example.invalid/" + std::string(kMaxOpenerUrlBytes, 'a');
    auto result = openable_url(url);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the URL is longer than 32768 bytes");
    // A text of exactly the limit passes, so the bound is inclusive.
    EXPECT_TRUE(openable_url(url.substr(0, kMaxOpenerUrlBytes)));
}

} // namespace
} // namespace vesko::links
