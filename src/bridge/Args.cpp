/*
 * Checks JSON argument values before the header's readers convert them, and phrases each failure
 * as a reason that args_error() wraps into the bridge's argument error. describe() names a value
 * by its JSON type and adds its text for scalars. The integer checks reject non-integers as a
 * wrong type and out-of-range integers as a wrong value. The string, boolean and raw-JSON checks
 * test only the type.
 */
#include "bridge/Args.h"

#include <limits>

namespace vesko::bridge {

std::string describe(const nlohmann::json& value)
{
    // Both integer storage kinds print the same word; strings are dumped as JSON with their quotes
    // and escapes, as in string "3".
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
        return "string " + value.dump();
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

namespace {

template <class Int>
std::optional<std::string> integer_problem(const nlohmann::json& value, std::string_view expected)
{
    // A floating-point number is a type error even when it is whole: 2.0 for an i32 gives invalid
    // type: floating point `2.0`, expected i32.
    if (!value.is_number_integer())
        return "invalid type: " + describe(value) + ", expected " + std::string(expected);
    // Every Int's maximum is non-negative, so widening it to 64 unsigned bits is exact; for i32 it
    // is 2147483647.
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    bool fits;
    if (value.is_number_unsigned()) {
        fits = value.get<std::uint64_t>() <= max;
    } else {
        // A value made in C++ rather than parsed may hold a large positive
        // number as signed: check both ends.
        auto signed_value = value.get<std::int64_t>();
        // For unsigned targets min() is 0, so any negative value fails: -1 as u32 gives invalid
        // value: integer `-1`, expected u32.
        fits = signed_value >= 0 ? static_cast<std::uint64_t>(signed_value) <= max
                                 : signed_value >= static_cast<std::int64_t>(std::numeric_limits<Int>::min());
    }
    if (!fits)
        return "invalid value: " + describe(value) + ", expected " + std::string(expected);
    return std::nullopt;
}

} // namespace

std::string args_error(std::string_view command, std::string_view key, std::string_view reason)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

template <>
std::optional<std::string> value_problem<std::int64_t>(const nlohmann::json& value)
{
    return integer_problem<std::int64_t>(value, "i64");
}

template <>
std::optional<std::string> value_problem<std::int32_t>(const nlohmann::json& value)
{
    return integer_problem<std::int32_t>(value, "i32");
}

template <>
std::optional<std::string> value_problem<std::uint32_t>(const nlohmann::json& value)
{
    return integer_problem<std::uint32_t>(value, "u32");
}

template <>
std::optional<std::string> value_problem<std::uint64_t>(const nlohmann::json& value)
{
    return integer_problem<std::uint64_t>(value, "u64");
}

template <>
std::optional<std::string> value_problem<std::string>(const nlohmann::json& value)
{
    if (!value.is_string())
        return "invalid type: " + describe(value) + ", expected a string";
    return std::nullopt;
}

template <>
std::optional<std::string> value_problem<bool>(const nlohmann::json& value)
{
    if (!value.is_boolean())
        return "invalid type: " + describe(value) + ", expected a boolean";
    return std::nullopt;
}

template <>
std::optional<std::string> value_problem<nlohmann::json>(const nlohmann::json&)
{
    return std::nullopt;
}

} // namespace vesko::bridge
