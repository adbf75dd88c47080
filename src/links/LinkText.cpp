#include "links/LinkText.h"

#include "core/ServiceAddress.h"
#include "core/UriText.h"

#include <glib.h>

namespace vesko::links {

namespace {

std::string_view strip_all(std::string_view text, std::string_view prefix)
{
    while (text.starts_with(prefix))
        text.remove_prefix(prefix.size());
    return text;
}

} // namespace

std::optional<std::string> parse_link(std::string_view text)
{
    std::string value(text);
    g_autoptr(GUri) uri = g_uri_parse(value.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri)
        return std::nullopt;
    return core::uri_text(uri);
}

std::string deep_link_target(std::string_view link, std::string_view service_address)
{
    std::string_view path = strip_all(strip_all(strip_all(link, kLinkPrefix), "open"), "/");
    if (path.empty())
        return std::string(service_address);
    return core::address_origin(service_address) + "/" + std::string(path);
}

std::optional<std::string> first_link_argument(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments)
        if (argument.starts_with(kLinkPrefix))
            return argument;
    return std::nullopt;
}

} // namespace vesko::links
