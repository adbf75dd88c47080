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
    // A NUL would end the text early for the parser: what it read would not
    // be the link that was given.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string value(text);
    // NON_DNS: a link's host is a name of our own, kept as written. Otherwise
    // GLib decodes it ("a%25b" becomes "a%b"), and the text announced would
    // be another link, or none at all.
    g_autoptr(GUri) uri = g_uri_parse(value.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr);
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
