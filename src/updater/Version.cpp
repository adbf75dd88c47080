/*
 * Parses SemVer text into a Version with a forward-only cursor parser, prints a Version back as
 * text, and orders versions in two ways. parse_version caps the length, then Parser reads the
 * major, minor and patch numbers with their dots, then an optional pre-release list after "-" and
 * an optional build list after "+". Each failure returns a message naming the part at fault.
 * compare_precedence and compare_versions share compare_identifiers; compare_versions only
 * consults build metadata once precedence is equal.
 */
#include "updater/Version.h"

#include "updater/MessageText.h"

#include <algorithm>
#include <cstdio>

namespace vesko::updater {

namespace {

// A version comes from an update endpoint; no real one is anywhere near this.
constexpr std::size_t kMaxVersionLength = 1024;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c)
{
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// An empty identifier counts as non-numeric, so callers never treat "" as the number zero.
bool is_numeric(std::string_view identifier)
{
    for (char c : identifier)
        if (!is_digit(c))
            return false;
    return !identifier.empty();
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) { }

    // Each step returns the first error it meets, and m_pos only moves forward, so each later step
    // starts where the previous one stopped.
    Result<Version> parse()
    {
        Version version;
        auto major = number("major");
        if (!major)
            return tl::unexpected(major.error());
        version.major = *major;
        if (auto dot = separator("major", "minor"); !dot)
            return tl::unexpected(dot.error());
        auto minor = number("minor");
        if (!minor)
            return tl::unexpected(minor.error());
        version.minor = *minor;
        if (auto dot = separator("minor", "patch"); !dot)
            return tl::unexpected(dot.error());
        auto patch = number("patch");
        if (!patch)
            return tl::unexpected(patch.error());
        version.patch = *patch;

        if (at_end())
            return version;
        // The pre-release must come before the build metadata; "1.2.3+b-x" has no pre-release,
        // because "-" is an identifier character and "b-x" becomes one build identifier.
        if (peek() == '-') {
            ++m_pos;
            auto identifiers = identifier_list("pre-release", true);
            if (!identifiers)
                return tl::unexpected(identifiers.error());
            version.pre_release = std::move(*identifiers);
        }
        if (!at_end() && peek() == '+') {
            ++m_pos;
            auto identifiers = identifier_list("build metadata", false);
            if (!identifiers)
                return tl::unexpected(identifiers.error());
            version.build = std::move(*identifiers);
        }
        // Anything left over fails, for example the space in "1.2.3 ".
        if (!at_end())
            return make_error("unexpected character " + quote_char(peek()) + " after patch version number");
        return version;
    }

private:
    bool at_end() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }

    Result<std::uint64_t> number(std::string_view part)
    {
        const std::string where = std::string(part) + " version number";
        if (at_end())
            return make_error("unexpected end of input while parsing " + where);
        if (!is_digit(peek()))
            return make_error("unexpected character " + quote_char(peek()) + " while parsing " + where);
        // A lone "0" is accepted, and so is "0.1.0", since '.' is not a digit; "01" is rejected.
        if (peek() == '0' && m_pos + 1 < m_text.size() && is_digit(m_text[m_pos + 1]))
            return make_error("invalid leading zero in " + where);
        std::uint64_t value = 0;
        while (!at_end() && is_digit(peek())) {
            const auto digit = static_cast<std::uint64_t>(peek() - '0');
            // The check keeps value * 10 + digit within 64 bits. With value 1844674407370955161,
            // digit 5 passes and gives UINT64_MAX, while digit 6 fails because (UINT64_MAX - 6) /
            // 10 is 1844674407370955160.
            if (value > (UINT64_MAX - digit) / 10)
                return make_error("value of " + where + " exceeds the 64-bit range");
            value = value * 10 + digit;
            ++m_pos;
        }
        return value;
    }

    // At the end of input the error names the next part, since the text stopped before it began.
    Result<void> separator(std::string_view after, std::string_view next)
    {
        if (at_end())
            return make_error("unexpected end of input while parsing " + std::string(next) + " version number");
        if (peek() != '.')
            return make_error(
                "unexpected character " + quote_char(peek()) + " after " + std::string(after) + " version number");
        ++m_pos;
        return {};
    }

    // Dot-separated identifiers up to "+" (for a pre-release) or the end.
    Result<std::vector<std::string>> identifier_list(std::string_view what, bool is_pre_release)
    {
        const std::string where = std::string(what) + " identifier";
        std::vector<std::string> identifiers;
        while (true) {
            const std::size_t start = m_pos;
            while (!at_end() && is_identifier_char(peek()))
                ++m_pos;
            const std::string_view identifier = m_text.substr(start, m_pos - start);
            if (identifier.empty()) {
                // "1.2.3-" (end), "1.2.3-a..b" ('.') and "1.2.3-+b" ('+') are empty segments; a
                // character outside [0-9A-Za-z-], such as '_', is reported as unexpected instead.
                if (at_end() || peek() == '.' || (is_pre_release && peek() == '+'))
                    return make_error("empty identifier segment in " + where);
                return make_error("unexpected character " + quote_char(peek()) + " in " + where);
            }
            // Build metadata is not compared as a number by SemVer, so
            // leading zeros are allowed there.
            if (is_pre_release && identifier.size() > 1 && identifier[0] == '0' && is_numeric(identifier))
                return make_error("invalid leading zero in " + where);
            identifiers.emplace_back(identifier);
            // In build metadata '+' does not end the list, so "1.2.3+a+b" fails on the second '+'
            // just below.
            if (at_end() || (is_pre_release && peek() == '+'))
                return identifiers;
            if (peek() != '.')
                return make_error("unexpected character " + quote_char(peek()) + " in " + where);
            ++m_pos;
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::strong_ordering compare_identifier(const std::string& a, const std::string& b)
{
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        // Digits of any length compare by value without converting: the
        // shorter (after leading zeros, which only build metadata may have)
        // is the smaller. Equal values spelled differently ("01", "1") fall
        // back to their text so that the order stays strict.
        const std::string_view da = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
        // For an all-zero identifier, find_first_not_of gives npos, which is clamped to the size;
        // the empty view that results makes "0" and "00" both compare as zero.
        const std::string_view db = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
        // "007" and "10" strip to "7" and "10", and the shorter one, "7", is smaller.
        if (auto order = da.size() <=> db.size(); order != 0)
            return order;
        if (auto order = da.compare(db) <=> 0; order != 0)
            return order;
        return a.compare(b) <=> 0;
    }
    // A numeric identifier sorts before an alphanumeric one: "1" < "alpha".
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    // std::string compares bytes as unsigned, which is ASCII order.
    return a.compare(b) <=> 0;
}

// After an equal shared prefix, the longer list is greater: "alpha" < "alpha.1". Two empty lists
// are equal.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    const std::size_t shared = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < shared; ++i)
        if (auto order = compare_identifier(a[i], b[i]); order != 0)
            return order;
    return a.size() <=> b.size();
}

} // namespace

Result<Version> parse_version(std::string_view text)
{
    if (text.size() > kMaxVersionLength)
        return make_error("version text is longer than " + std::to_string(kMaxVersionLength) + " characters");
    return Parser(text).parse();
}

// Empty lists add nothing. A parsed text round-trips unchanged, because the parser admits no
// leading zeros in numbers and build identifiers keep their spelling.
std::string to_string(const Version& version)
{
    std::string text
        = std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
    const auto append = [&text](char lead, const std::vector<std::string>& identifiers) {
        for (std::size_t i = 0; i < identifiers.size(); ++i) {
            // The first identifier of a list follows its lead character and each later one follows
            // a dot.
            text += i == 0 ? lead : '.';
            text += identifiers[i];
        }
    };
    append('-', version.pre_release);
    append('+', version.build);
    return text;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b)
{
    if (auto order = a.major <=> b.major; order != 0)
        return order;
    if (auto order = a.minor <=> b.minor; order != 0)
        return order;
    if (auto order = a.patch <=> b.patch; order != 0)
        return order;
    // A pre-release comes before the release it leads to.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // This is reached only when both pre-release lists are empty or both are non-empty.
    return compare_identifiers(a.pre_release, b.pre_release);
}

std::strong_ordering compare_versions(const Version& a, const Version& b)
{
    if (auto order = compare_precedence(a, b); order != 0)
        return order;
    // A rebuild of a release (metadata added) counts as newer than the plain
    // release, so that it can be delivered as an update.
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    // Build identifiers follow the pre-release rules, so "1.0.0+2" comes before "1.0.0+10".
    return compare_identifiers(a.build, b.build);
}

} // namespace vesko::updater
