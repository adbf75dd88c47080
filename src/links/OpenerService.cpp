#include "links/OpenerService.h"

#include "bridge/Args.h"
#include "core/AppHandle.h"
#include "core/UriText.h"
#include "platform/SystemOpener.h"

#include <glib.h>

#include <array>

namespace vesko::links {

namespace js {
extern const std::string_view k_opener;
} // namespace js

namespace {

constexpr std::array<std::string_view, 2> kAddressSchemes {"mailto", "tel"};
constexpr std::array<std::string_view, 2> kWebSchemes {"http", "https"};

constexpr std::string_view kNotAllowed = "the opener only opens mailto:, tel:, http:// and https:// URLs, not: ";

bool contains(auto& list, std::string_view value)
{
    for (std::string_view entry : list)
        if (entry == value)
            return true;
    return false;
}

void open_url(core::AppHandle, core::Invocation& call)
{
    auto url = bridge::arg<std::string>(call, "url");
    if (!url)
        return call.reply.error(url.error().message);
    auto openable = openable_url(*url);
    if (!openable)
        return call.reply.error(openable.error().message);
    // Whether the desktop found a handler is not the page's business.
    platform::open_with_system(*openable);
    call.reply.ok();
}

} // namespace

Result<std::string> openable_url(std::string_view url)
{
    if (url.size() > kMaxOpenerUrlBytes)
        return make_error("the URL is longer than " + std::to_string(kMaxOpenerUrlBytes) + " bytes");
    std::string text(url);
    // Pages choose the address: only schemes whose handlers are a browser, a
    // mail program or a dialer pass. file:, vesko: and anything that could
    // start a local program or reach back into the shell are refused here,
    // whatever the access table grants.
    g_autoptr(GUri) uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri)
        return make_error(std::string(kNotAllowed) + text);
    std::string_view scheme = g_uri_get_scheme(uri);  // GLib gives it in lower case
    const char* host = g_uri_get_host(uri);
    bool web = contains(kWebSchemes, scheme) && host && *host;
    if (!web && !contains(kAddressSchemes, scheme))
        return make_error(std::string(kNotAllowed) + text);
    auto serialised = core::uri_text(uri);
    if (!serialised)
        return make_error(std::string(kNotAllowed) + text);
    return *serialised;
}

OpenerService::OpenerService() : core::Service("opener")
{
    m_commands = {
        {"open_url", open_url},
    };
}

std::string_view OpenerService::page_script() const
{
    return js::k_opener;
}

} // namespace vesko::links
