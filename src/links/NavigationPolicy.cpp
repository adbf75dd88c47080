#include "links/NavigationPolicy.h"

#include "core/Config.h"

#include <algorithm>

namespace vesko::links {

namespace {

// Only A to Z: other bytes (percent escapes, UTF-8) are compared as they are.
std::string ascii_lower(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lowered;
}

bool matches_host(std::string_view authority, std::string_view host)
{
    if (authority == host)
        return true;
    // A subdomain: "." + host at the very end. "evilapp.vesko.ai" or
    // "app.vesko.ai.evil.test" do not qualify.
    return authority.size() > host.size() && authority.ends_with(host)
        && authority[authority.size() - host.size() - 1] == '.';
}

} // namespace

std::array<std::string, 6> allowed_hosts()
{
    std::array<std::string, 6> hosts;
    hosts[0] = ascii_lower(core::service_host());
    std::copy(kFixedAllowedHosts.begin(), kFixedAllowedHosts.end(), hosts.begin() + 1);
    return hosts;
}

std::string_view authority_text(std::string_view url)
{
    constexpr std::string_view kSeparator = "://";
    size_t start = url.find(kSeparator);
    if (start == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(start + kSeparator.size());
    rest = rest.substr(0, rest.find(kSeparator));
    return rest.substr(0, rest.find('/'));
}

NavigationVerdict decide_navigation(std::string_view url, std::string_view service_address)
{
    const std::string authority = ascii_lower(authority_text(url));
    if (authority.empty())
        return NavigationVerdict::Allow;
    if (url.starts_with("about:") || url.starts_with("data:"))
        return NavigationVerdict::Allow;
    for (const std::string& host : allowed_hosts())
        if (matches_host(authority, host))
            return NavigationVerdict::Allow;
    // The service address in use, exactly: scheme-independent like the list,
    // but no subdomains and the port must match.
    const std::string service_authority = ascii_lower(authority_text(service_address));
    if (!service_authority.empty() && authority == service_authority)
        return NavigationVerdict::Allow;
    return NavigationVerdict::Refuse;
}

} // namespace vesko::links
