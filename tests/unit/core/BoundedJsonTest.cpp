#include "core/BoundedJson.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::core {
namespace {

std::string nested_arrays(std::size_t depth, const std::string& inside = "")
{
    return std::string(depth, '[') + inside + std::string(depth, ']');
}

TEST(BoundedJson, ReadsDocumentsWithinTheLimits)
{
    auto parsed = parse_bounded_json(R"( {"a": [1, 2.5, "x", null, true, {"b": {}}]} )");
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, nlohmann::json::parse(R"({"a": [1, 2.5, "x", null, true, {"b": {}}]})"));

    for (std::string scalar : {"0", "\"\"", "null", "-1e3"})
        EXPECT_TRUE(parse_bounded_json(scalar)) << scalar;
}

TEST(BoundedJson, RefusesTooLargeTooDeepAndMalformedTextsWithClearErrors)
{
    JsonLimits small {16, 3};
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"[\"0123456789abcd\"]", "the body is larger than 16 bytes"},
        {"[[[[]]]]", "the body is nested deeper than 3 levels"},
        {"[[{\"a\":{}}]]", "the body is nested deeper than 3 levels"},
        {"", "the body is not valid JSON: "},
        {"[1,]", "the body is not valid JSON: "},
        {"{} {}", "the body is not valid JSON: "},
        {"\"\xff\"", "the body is not valid JSON: "},
        {"[[[", "the body is not valid JSON: "},
    };
    for (const auto& c : cases) {
        auto parsed = parse_bounded_json(c.text, "the body", small);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_TRUE(parsed.error().message.starts_with(c.error)) << c.text << " -> " << parsed.error().message;
    }
    // Exactly at the limits is still a document.
    EXPECT_TRUE(parse_bounded_json("[[[1234567890]]]", "the body", small));
}

TEST(BoundedJson, DeepestAllowedDocumentCopiesPrintsAndDestroysSafely)
{
    // The whole point of the depth limit: nlohmann's copy, dump and compare
    // recurse, so a document at the limit must still be safe to use.
    auto parsed = parse_bounded_json(nested_arrays(kJsonLimits.max_depth, "7"));
    ASSERT_TRUE(parsed) << parsed.error().message;
    nlohmann::json copy = *parsed;
    EXPECT_EQ(copy, *parsed);
    EXPECT_EQ(copy.dump(), nested_arrays(kJsonLimits.max_depth, "7"));

    // A page's 300,000-deep array is refused, quickly and without the stack.
    auto hostile = parse_bounded_json(nested_arrays(300000));
    ASSERT_FALSE(hostile);
    EXPECT_EQ(hostile.error().message, "the JSON text is nested deeper than 512 levels");
}

TEST(BoundedJson, ParserReasonIsCutShort)
{
    // An unterminated 1 MB string: the parser quotes it, the error does not.
    auto parsed = parse_bounded_json("\"" + std::string(1 << 20, 'a'));
    ASSERT_FALSE(parsed);
    EXPECT_LT(parsed.error().message.size(), 300u) << parsed.error().message.substr(0, 400);
}

} // namespace
} // namespace vesko::core
