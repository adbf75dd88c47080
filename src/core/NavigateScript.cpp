/*
 * Builds a navigation script by turning the target into a JSON string literal.
 */
#include "core/NavigateScript.h"

#include <nlohmann/json.hpp>

namespace vesko::core {

std::string navigate_script(std::string_view target)
{
    // Indent -1 gives one line; ensure_ascii false keeps UTF-8, and replace turns invalid bytes
    // into U+FFFD instead of throwing.
    auto literal = nlohmann::json(std::string(target)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "window.location.assign(" + literal + ")";
}

} // namespace vesko::core
