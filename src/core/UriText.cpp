#include "core/UriText.h"

#include <string_view>

namespace vesko::core {

std::optional<std::string> uri_text(GUri* uri)
{
    // The writer's own preconditions, checked first so that it never logs a
    // failed assertion for a text that came from outside.
    const std::string_view path = g_uri_get_path(uri);
    if (g_uri_get_host(uri) ? !(path.empty() || path.starts_with('/')) : path.starts_with("//"))
        return std::nullopt;
    g_autofree char* text = g_uri_to_string(uri);
    if (!text)
        return std::nullopt;
    return std::string(text);
}

} // namespace vesko::core
