/*
 * Checks parse_rfc3339 and format_rfc3339 against fixed texts. Reading a text yields a Timestamp:
 * the UTC instant in seconds, the fraction in nanoseconds, and the offset in seconds. Writing
 * produces one canonical text, or nullopt when the local year or the offset does not fit the
 * format. Parse errors are plain messages that name the part being read and the character found.
 */
#include "updater/Rfc3339.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::updater {
namespace {

TEST(Rfc3339, ReadsTheInstantAndOffsetAndWritesTheCanonicalForm)
{
    // offset_seconds is local time minus UTC. For "12:00:00.5+02:00" it is 2*3600 = 7200, and
    // unix_seconds is that of 10:00Z, 1714557600. An offset of -04:30 gives -(4*3600+30*60) =
    // -16200. In the written form, lowercase t and z become uppercase, trailing zeros of the
    // fraction go (.120 becomes .12, .000 disappears), and a zero offset of either sign is written
    // Z.
    const struct {
        std::string_view text;
        std::int64_t unix_seconds;
        std::uint32_t nanoseconds;
        std::int32_t offset_seconds;
        std::string_view written;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0, 0, 0, "1970-01-01T00:00:00Z"},
        {"2024-05-01T10:00:00Z", 1714557600, 0, 0, "2024-05-01T10:00:00Z"},
        {"2024-05-01t10:00:00z", 1714557600, 0, 0, "2024-05-01T10:00:00Z"},
        {"2024-05-01T12:00:00.5+02:00", 1714557600, 500000000, 7200, "2024-05-01T12:00:00.5+02:00"},
        {"2024-05-01T05:30:00.120-04:30", 1714557600, 120000000, -16200, "2024-05-01T05:30:00.12-04:30"},
        {"2024-05-01T10:00:00.000+00:00", 1714557600, 0, 0, "2024-05-01T10:00:00Z"},
        {"2024-05-01T10:00:00-00:00", 1714557600, 0, 0, "2024-05-01T10:00:00Z"},
        // Digits below a nanosecond are read and dropped.
        {"2024-05-01T10:00:00.1234567891234Z", 1714557600, 123456789, 0, "2024-05-01T10:00:00.123456789Z"},
        {"2024-02-29T23:59:59Z", 1709251199, 0, 0, "2024-02-29T23:59:59Z"},
        {"2000-02-29T00:00:00Z", 951782400, 0, 0, "2000-02-29T00:00:00Z"},
        {"1969-12-31T23:59:59.999999999Z", -1, 999999999, 0, "1969-12-31T23:59:59.999999999Z"},
        {"0000-01-01T00:00:00Z", -62167219200, 0, 0, "0000-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59+23:59", 253402214459, 0, 86340, "9999-12-31T23:59:59+23:59"},
    };
    for (const auto& c : cases) {
        auto time = parse_rfc3339(c.text);
        ASSERT_TRUE(time) << c.text << ": " << time.error().message;
        EXPECT_EQ(time->unix_seconds, c.unix_seconds) << c.text;
        EXPECT_EQ(time->nanoseconds, c.nanoseconds) << c.text;
        EXPECT_EQ(time->offset_seconds, c.offset_seconds) << c.text;
        // Formatting is checked on the parsed value, so each case also proves that the written
        // text comes back to the same instant and offset.
        EXPECT_EQ(format_rfc3339(*time), std::optional<std::string>(c.written)) << c.text;
    }
}

TEST(Rfc3339, RefusesTextsThatAreNotADateTimeSayingWhatIsWrong)
{
    // A character that cannot be printed is shown as \x with two hex digits. Second 60 gets its
    // own leap-second message, while 61 is simply out of range. Year 1900 is not a leap year, so
    // 29 February is refused there.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"yesterday", "unexpected character 'y' while parsing the year"},
        {"", "unexpected end of input while parsing the year"},
        {"2024-05-01", "unexpected end of input after the date, expected 'T' and a time"},
        {"2024-05-01 10:00:00Z", "unexpected character ' ' after the date, expected 'T'"},
        {"2024/05/01T10:00:00Z", "unexpected character '/' after the year, expected '-'"},
        {"2024-5-01T10:00:00Z", "unexpected character '-' while parsing the month"},
        {"2024-13-01T10:00:00Z", "month 13 is out of range"},
        {"2024-00-01T10:00:00Z", "month 0 is out of range"},
        {"2023-02-29T10:00:00Z", "day 29 is out of range for the month"},
        {"1900-02-29T10:00:00Z", "day 29 is out of range for the month"},
        {"2024-04-31T10:00:00Z", "day 31 is out of range for the month"},
        {"2024-05-00T10:00:00Z", "day 0 is out of range for the month"},
        {"2024-05-01T24:00:00Z", "hour 24 is out of range"},
        {"2024-05-01T10:60:00Z", "minute 60 is out of range"},
        {"2024-05-01T23:59:60Z", "leap seconds are not supported"},
        {"2024-05-01T10:00:61Z", "second 61 is out of range"},
        {"2024-05-01T10:00Z", "unexpected character 'Z' after the minute, expected ':'"},
        {"2024-05-01T10:00:00", "unexpected end of input, expected a time zone offset"},
        {"2024-05-01T10:00:00.Z", "unexpected character 'Z' while parsing the fraction of a second"},
        {"2024-05-01T10:00:00 Z", "unexpected character ' ', expected a time zone offset"},
        {"2024-05-01T10:00:00+0200", "unexpected character '0' after the offset hour, expected ':'"},
        {"2024-05-01T10:00:00+24:00", "offset hour 24 is out of range"},
        {"2024-05-01T10:00:00+02:60", "offset minute 60 is out of range"},
        {"2024-05-01T10:00:00Z ", "unexpected character ' ' after the time zone offset"},
        {"2024-05-01T10:00:00Z\n", "unexpected character '\\x0A' after the time zone offset"},
    };
    for (const auto& [text, message] : cases) {
        auto time = parse_rfc3339(text);
        ASSERT_FALSE(time) << text;
        EXPECT_EQ(time.error().message, message) << text;
    }

    // The length limit is checked on its own: 300 fraction digits take the text past 256
    // characters, so the limit's message comes out instead of anything about the digits.
    auto long_fraction = parse_rfc3339("2024-05-01T10:00:00." + std::string(300, '1') + "Z");
    ASSERT_FALSE(long_fraction);
    EXPECT_EQ(long_fraction.error().message, "date-time text is longer than 256 characters");
}

TEST(Rfc3339, WritesNothingForAYearOrOffsetTheTextCannotHold)
{
    // Each case breaks a different bound of the written form: a year outside 0000 to 9999, an
    // offset of a full day or one that is not a whole minute, or nanoseconds that are not below
    // one second.
    const Timestamp cases[] = {
        {-62167219201, 0, 0}, // 0000-01-01 minus a second: year -1
        {253402300800, 0, 0}, // 10000-01-01T00:00:00Z
        {0, 0, 86400}, // a whole day of offset
        {0, 0, 30}, // not a whole minute
        {0, 1'000'000'000, 0}, // a fraction of a second or more
        {INT64_MIN, 0, 0},
        {INT64_MAX, 0, 0},
    };
    for (const Timestamp& time : cases)
        EXPECT_EQ(format_rfc3339(time), std::nullopt) << time.unix_seconds << " " << time.offset_seconds;

    // The local year decides: the last second of 9999 at UTC+01:00 is already 10000 there.
    EXPECT_EQ(format_rfc3339({253402300799, 0, 0}), "9999-12-31T23:59:59Z");
    EXPECT_EQ(format_rfc3339({253402300799, 0, 3600}), std::nullopt);
    // At UTC-01:00, the first second of year 0 falls in year -1 locally, so nothing is written.
    EXPECT_EQ(format_rfc3339({-62167219200, 0, -3600}), std::nullopt);
}

} // namespace
} // namespace vesko::updater
