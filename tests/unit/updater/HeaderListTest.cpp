/*
 * Tests header validation and the case-insensitive helpers that edit a HeaderList, an ordered list
 * of name–value pairs that may repeat a name.
 */
#include "updater/HeaderList.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::updater {
namespace {

// Names must be non-empty runs of token characters: letters, digits and !#$%&'*+-.^_`|~. Spaces,
// colons, CR/LF, parentheses and non-ASCII bytes are refused. Values may hold tabs, trailing
// spaces and bytes 0x80 and above, but no other control byte, NUL or DEL.
TEST(HeaderList, AcceptsTokenNamesAndValuesWithoutControlCharacters)
{
    const struct {
        std::string name;
        std::string value;
        std::string_view error; // empty: accepted
    } cases[] = {
        {"Accept", "application/json", ""},
        {"X-Custom_1.!#$%&'*+^`|~", "", ""},
        {"Authorization", "Bearer a\tb  ", ""},
        {"X-Name", "caf\xC3\xA9 \xFF", ""},
        {"", "v", kInvalidHeaderName},
        {"X Name", "v", kInvalidHeaderName},
        {"X-Name:", "v", kInvalidHeaderName},
        {"X-Name\r\nEvil", "v", kInvalidHeaderName},
        {"(comment)", "v", kInvalidHeaderName},
        {"Caf\xC3\xA9", "v", kInvalidHeaderName},
        {"X-Name", "a\r\nX-Evil: 1", kInvalidHeaderValue},
        {"X-Name", "a\nb", kInvalidHeaderValue},
        {"X-Name", std::string("a\0b", 3), kInvalidHeaderValue},
        {"X-Name", "a\x7F", kInvalidHeaderValue},
        {"X-Name", "a\x1F", kInvalidHeaderValue},
    };
    for (const auto& c : cases) {
        auto checked = check_header(c.name, c.value);
        // An empty string_view stands for acceptance, so a refused header shows up as a mismatched
        // message.
        EXPECT_EQ(checked ? std::string_view() : std::string_view(checked.error().message), c.error) << c.name;
    }
}

// set_header rewrites the first case-insensitive match in place, using the new name spelling, and
// drops every later match. It appends when there is no match. append_header always adds, even when
// the name differs only in case.
TEST(HeaderList, SetReplacesEveryCaseVariantAtTheFirstPlaceAndAppendKeepsThem)
{
    HeaderList headers {{"accept", "a"}, {"X-One", "1"}, {"ACCEPT", "b"}};
    EXPECT_TRUE(has_header(headers, "Accept"));
    EXPECT_FALSE(has_header(headers, "Accep"));

    set_header(headers, "Accept", "c");
    // accept became Accept at position 0, and ACCEPT was removed.
    EXPECT_EQ(headers, (HeaderList {{"Accept", "c"}, {"X-One", "1"}}));
    set_header(headers, "X-Two", "2");
    append_header(headers, "x-two", "3");
    EXPECT_EQ(headers, (HeaderList {{"Accept", "c"}, {"X-One", "1"}, {"X-Two", "2"}, {"x-two", "3"}}));
    set_header(headers, "X-TWO", "4");
    EXPECT_EQ(headers, (HeaderList {{"Accept", "c"}, {"X-One", "1"}, {"X-TWO", "4"}}));
}

} // namespace
} // namespace vesko::updater
