#pragma once

// Reading a command's arguments. Every failure is the bridge's argument error:
//   invalid args `key` for command `cmd`: <reason>
// where the reason is "command <cmd> missing required key <key>" for an absent
// key, or what is wrong with the value.

#include "core/Command.h"
#include "core/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesko::bridge {

std::string args_error(std::string_view command, std::string_view key, std::string_view reason);

// How a JSON value is named in a reason, e.g. "string \"3\"" or "integer `5`".
std::string describe(const nlohmann::json& value);

// What is wrong with `value` as a T, or nothing when it reads as one.
template <class T>
std::optional<std::string> value_problem(const nlohmann::json& value);

template <class T>
[[nodiscard]] Result<T> read_value(const nlohmann::json& value, std::string_view command, std::string_view key)
{
    if (auto problem = value_problem<T>(value))
        return make_error(args_error(command, key, *problem));
    return value.get<T>();
}

// A required argument. A command's name in errors is the page's name for it.
template <class T>
[[nodiscard]] Result<T> arg(const core::Invocation& call, std::string_view key)
{
    const auto* object = std::get_if<nlohmann::json>(&call.payload);
    if (!object || !object->is_object() || !object->contains(key))
        return make_error(args_error(call.command, key,
            "command " + std::string(call.command) + " missing required key " + std::string(key)));
    return read_value<T>(object->at(std::string(key)), call.command, key);
}

// An optional argument: absent or null reads as nothing.
template <class T>
[[nodiscard]] Result<std::optional<T>> optional_arg(const core::Invocation& call, std::string_view key)
{
    const auto* object = std::get_if<nlohmann::json>(&call.payload);
    if (!object || !object->is_object() || !object->contains(key) || object->at(std::string(key)).is_null())
        return std::optional<T> {};
    return read_value<T>(object->at(std::string(key)), call.command, key).transform([](T v) {
        return std::optional<T>(std::move(v));
    });
}

template <>
std::optional<std::string> value_problem<std::int64_t>(const nlohmann::json&);
template <>
std::optional<std::string> value_problem<std::int32_t>(const nlohmann::json&);
template <>
std::optional<std::string> value_problem<std::uint32_t>(const nlohmann::json&);
template <>
std::optional<std::string> value_problem<std::uint64_t>(const nlohmann::json&);
template <>
std::optional<std::string> value_problem<std::string>(const nlohmann::json&);
template <>
std::optional<std::string> value_problem<bool>(const nlohmann::json&);
template <>
std::optional<std::string> value_problem<nlohmann::json>(const nlohmann::json&);

} // namespace vesko::bridge
