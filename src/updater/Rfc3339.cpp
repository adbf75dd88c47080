/*
 * Parses RFC 3339 date-time text into a Timestamp and formats a Timestamp back into that text.
 * Parser walks the text once with a cursor, reading fixed-width digit fields and separators in
 * order and checking each field's range as soon as it is read, so the first problem found is the
 * one reported. days_from_civil turns the date into days since 1970-01-01, and with the time of
 * day and the offset that gives unix_seconds in UTC. Formatting adds the offset back, splits into
 * days and seconds, and rebuilds the date with civil_from_days.
 */
#include "updater/Rfc3339.h"

#include "updater/MessageText.h"

#include <cstdio>
#include <cstdlib>

namespace vesko::updater {

namespace {

// A publication time comes from an update endpoint; a real one is about 35
// characters even with a nanosecond fraction.
constexpr std::size_t kMaxDateTimeLength = 256;
// A ninth digit is the nanosecond; the parser reads any digits past it and drops them.
constexpr int kMaxFractionDigits = 9;
constexpr std::int64_t kSecondsPerDay = 86400;

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool is_leap_year(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Month must already be checked to lie in 1..12, since it indexes kDays as month - 1.
int days_in_month(std::int64_t year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back; the
// era-based method is exact for every year, negative ones included.
std::int64_t days_from_civil(std::int64_t year, int month, int day)
{
    // Years are counted from March so that February 29 is the last day of a year; January and
    // February therefore belong to the previous year.
    year -= month <= 2 ? 1 : 0;
    // Floor division for negative years: year -1 gives era -1 and year_of_era 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    // Day of a March-based year: March 1 is 0 and January 1 (month 1 mapped to 10) is 306.
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 146097 days make a 400-year era. Traced for 1970-01-01: year 1969, era 4, year_of_era 369,
    // day_of_year 306, day_of_era 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

CivilDate civil_from_days(std::int64_t days)
{
    // The inverse of days_from_civil: day 0 becomes 719468, which splits into era 4, day_of_era
    // 135080, year_of_era 369, day_of_year 306, month index 10, giving 1970-01-01.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    // Subtracting the leap days of each 4-, 100- and 400-year span leaves a plain division by 365,
    // giving a year of 0..399 within the era.
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
    // Month index 0 is March; indices 10 and 11 are January and February, which fall in the
    // following year, hence the +1 on the year below.
    const int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Single use: m_pos is never reset, so parse runs once per Parser.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) { }

    // Accepted form is YYYY-MM-DD T HH:MM:SS, then an optional .fraction, then Z or +HH:MM or
    // -HH:MM, with nothing after it.
    Result<Timestamp> parse()
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, offset_hour = 0, offset_minute = 0;
        std::uint32_t nanoseconds = 0;
        int offset_sign = 1;
        if (auto r = digits(4, "year", year); !r)
            return tl::unexpected(r.error());
        if (auto r = expect('-', "year"); !r)
            return tl::unexpected(r.error());
        if (auto r = digits(2, "month", month); !r)
            return tl::unexpected(r.error());
        if (month < 1 || month > 12)
            return make_error("month " + std::to_string(month) + " is out of range");
        if (auto r = expect('-', "month"); !r)
            return tl::unexpected(r.error());
        if (auto r = digits(2, "day", day); !r)
            return tl::unexpected(r.error());
        // The day limit depends on the year: 2024-02-29 passes, 2023-02-29 fails.
        if (day < 1 || day > days_in_month(year, month))
            return make_error("day " + std::to_string(day) + " is out of range for the month");
        if (at_end())
            return make_error("unexpected end of input after the date, expected 'T' and a time");
        // Only 'T' or 't' separates date and time; a space is refused.
        if (peek() != 'T' && peek() != 't')
            return make_error("unexpected character " + quote_char(peek()) + " after the date, expected 'T'");
        ++m_pos;
        if (auto r = digits(2, "hour", hour); !r)
            return tl::unexpected(r.error());
        if (hour > 23)
            return make_error("hour " + std::to_string(hour) + " is out of range");
        if (auto r = expect(':', "hour"); !r)
            return tl::unexpected(r.error());
        if (auto r = digits(2, "minute", minute); !r)
            return tl::unexpected(r.error());
        if (minute > 59)
            return make_error("minute " + std::to_string(minute) + " is out of range");
        if (auto r = expect(':', "minute"); !r)
            return tl::unexpected(r.error());
        if (auto r = digits(2, "second", second); !r)
            return tl::unexpected(r.error());
        if (second == 60)
            return make_error("leap seconds are not supported");
        if (second > 59)
            return make_error("second " + std::to_string(second) + " is out of range");

        if (!at_end() && peek() == '.') {
            ++m_pos;
            // ".5" reads one digit, 5, and the loop below scales it eight times to 500000000;
            // ".1234567891" keeps 123456789.
            const std::size_t start = m_pos;
            while (!at_end() && peek() >= '0' && peek() <= '9') {
                // Digits past nanoseconds are valid but below what is kept.
                if (m_pos - start < kMaxFractionDigits)
                    nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(peek() - '0');
                ++m_pos;
            }
            // A dot must be followed by at least one digit.
            if (m_pos == start)
                return at_end() ? make_error("unexpected end of input while parsing the fraction of a second")
                                : make_error("unexpected character " + quote_char(peek())
                                    + " while parsing the fraction of a second");
            for (std::size_t n = m_pos - start; n < kMaxFractionDigits; ++n)
                nanoseconds *= 10;
        }

        if (at_end())
            return make_error("unexpected end of input, expected a time zone offset");
        if (peek() == 'Z' || peek() == 'z') {
            ++m_pos;
        } else if (peek() == '+' || peek() == '-') {
            offset_sign = peek() == '-' ? -1 : 1;
            ++m_pos;
            if (auto r = digits(2, "offset hour", offset_hour); !r)
                return tl::unexpected(r.error());
            if (offset_hour > 23)
                return make_error("offset hour " + std::to_string(offset_hour) + " is out of range");
            if (auto r = expect(':', "offset hour"); !r)
                return tl::unexpected(r.error());
            if (auto r = digits(2, "offset minute", offset_minute); !r)
                return tl::unexpected(r.error());
            if (offset_minute > 59)
                return make_error("offset minute " + std::to_string(offset_minute) + " is out of range");
        } else {
            return make_error("unexpected character " + quote_char(peek()) + ", expected a time zone offset");
        }
        if (!at_end())
            return make_error("unexpected character " + quote_char(peek()) + " after the time zone offset");

        Timestamp time;
        // "+02:00" gives 7200 and "-05:30" gives -19800; both "Z" and "-00:00" give 0.
        time.offset_seconds = offset_sign * (offset_hour * 3600 + offset_minute * 60);
        // Local time minus the offset is UTC, so 12:00+02:00 and 10:00Z have equal unix_seconds;
        // they still compare unequal because operator== compares the offset too.
        time.unix_seconds = days_from_civil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second
            - time.offset_seconds;
        time.nanoseconds = nanoseconds;
        return time;
    }

private:
    bool at_end() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }

    // Reads exactly count digits; on failure value holds only the digits read so far, and the
    // error is what the caller uses.
    Result<void> digits(int count, std::string_view field, int& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (at_end())
                return make_error("unexpected end of input while parsing the " + std::string(field));
            if (peek() < '0' || peek() > '9')
                return make_error(
                    "unexpected character " + quote_char(peek()) + " while parsing the " + std::string(field));
            value = value * 10 + (peek() - '0');
            ++m_pos;
        }
        return {};
    }

    Result<void> expect(char separator, std::string_view after)
    {
        const std::string wanted = quote_char(separator);
        if (at_end())
            return make_error("unexpected end of input after the " + std::string(after) + ", expected " + wanted);
        if (peek() != separator)
            return make_error("unexpected character " + quote_char(peek()) + " after the " + std::string(after)
                + ", expected " + wanted);
        ++m_pos;
        return {};
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

// Long text is refused before parsing, so an oversized value from an endpoint costs no work and is
// not quoted back in an error.
Result<Timestamp> parse_rfc3339(std::string_view text)
{
    if (text.size() > kMaxDateTimeLength)
        return make_error("date-time text is longer than " + std::to_string(kMaxDateTimeLength) + " characters");
    return Parser(text).parse();
}

std::optional<std::string> format_rfc3339(const Timestamp& time)
{
    // Only offsets that the text form can carry: whole minutes, under a day.
    if (time.nanoseconds >= 1'000'000'000u || time.offset_seconds % 60 != 0
        || std::abs(time.offset_seconds) >= kSecondsPerDay)
        return std::nullopt;
    // Far outside 0000..9999 either way; keeps the addition below in range.
    constexpr std::int64_t kLimit = std::int64_t(1) << 50;
    // Near 2^50 seconds the year is already millions away from 0..9999, and the addition of an
    // offset under a day cannot overflow.
    if (time.unix_seconds > kLimit || time.unix_seconds < -kLimit)
        return std::nullopt;
    const std::int64_t local = time.unix_seconds + time.offset_seconds;
    // Division truncates toward zero: local -1 gives days 0 and seconds -1, corrected below to day
    // -1 and 86399, which is 1969-12-31T23:59:59.
    std::int64_t days = local / kSecondsPerDay;
    std::int64_t seconds_of_day = local % kSecondsPerDay;
    if (seconds_of_day < 0) {
        seconds_of_day += kSecondsPerDay;
        --days;
    }
    const CivilDate date = civil_from_days(days);
    if (date.year < 0 || date.year > 9999)
        return std::nullopt;

    char text[64];
    // Year 0..9999 and the fields below always fit the buffer: the text is 19 characters.
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(date.year),
        date.month, date.day, static_cast<int>(seconds_of_day / 3600), static_cast<int>(seconds_of_day / 60 % 60),
        static_cast<int>(seconds_of_day % 60));
    std::string result(text, static_cast<std::size_t>(length));
    // Trailing zeros are trimmed: 500000000 prints ".500000000" and becomes ".5". The loop stops
    // because a nonzero value has a nonzero digit.
    if (time.nanoseconds != 0) {
        std::snprintf(text, sizeof text, ".%09u", time.nanoseconds);
        std::string fraction = text;
        while (fraction.back() == '0')
            fraction.pop_back();
        result += fraction;
    }
    // A zero offset is always written as "Z", so text parsed from "+00:00" comes back as "Z".
    if (time.offset_seconds == 0) {
        result += 'Z';
    } else {
        const int magnitude = std::abs(time.offset_seconds);
        std::snprintf(text, sizeof text, "%c%02d:%02d", time.offset_seconds < 0 ? '-' : '+', magnitude / 3600,
            magnitude / 60 % 60);
        result += text;
    }
    return result;
}

} // namespace vesko::updater
