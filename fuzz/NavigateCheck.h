#pragma once
// The oracle shared by the link targets: whatever a link holds, the script
// that follows it is one well-formed call with one string literal that reads
// back to the target.
#include "core/NavigateScript.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <string_view>

inline void check_navigate_script(std::string_view target)
{
    constexpr std::string_view prefix = "window.location.assign(";
    const std::string script = vesko::core::navigate_script(target);
    if (!script.starts_with(prefix) || !script.ends_with(")"))
        std::abort();
    const std::string_view literal = std::string_view(script).substr(prefix.size(), script.size() - prefix.size() - 1);
    // Line terminators other than U+2028/U+2029 would end the statement.
    if (literal.find_first_of("\n\r") != std::string_view::npos)
        std::abort();
    auto parsed = nlohmann::json::parse(literal, nullptr, false);
    if (!parsed.is_string())
        std::abort();
    if (g_utf8_validate(target.data(), gssize(target.size()), nullptr) && parsed.get<std::string>() != target)
        std::abort();
}
