// Release versions: two texts (split at the first newline) read as SemVer.
// A version that reads must print back to the same text and read again to
// the same value, and both orders must be consistent: antisymmetric, build
// metadata ignored by precedence, the full order refining precedence, and
// equal versions equal in both.
#include "updater/Version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace vesko::updater;

void check_round_trip(std::string_view text, const Version& version)
{
    const std::string printed = to_string(version);
    if (printed != text)
        std::abort();
    auto again = parse_version(printed);
    if (!again || *again != version)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view first = input.substr(0, newline);
    const std::string_view second = newline == std::string_view::npos ? first : input.substr(newline + 1);

    auto a = parse_version(first);
    auto b = parse_version(second);
    if (!a && a.error().message.empty())
        std::abort();
    if (!a || !b)
        return 0;
    check_round_trip(first, *a);
    check_round_trip(second, *b);

    const auto precedence = compare_precedence(*a, *b);
    const auto full = compare_versions(*a, *b);
    if (precedence != (0 <=> compare_precedence(*b, *a)) || full != (0 <=> compare_versions(*b, *a)))
        std::abort();
    if (precedence != 0 && full != precedence)
        std::abort();
    if (*a == *b && full != 0)
        std::abort();
    Version plain_a = *a, plain_b = *b;
    plain_a.build.clear();
    plain_b.build.clear();
    if (compare_precedence(plain_a, plain_b) != precedence)
        std::abort();
    return 0;
}
