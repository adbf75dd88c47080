#pragma once

// Which addresses may load inside a shell window. Pages of the service, of
// the sign-in providers it uses and of localhost stay inside; everything else
// belongs in the desktop's browser. Pure logic: the web-view glue lives in
// WebViewPolicy.h.

#include <array>
#include <string>
#include <string_view>

namespace vesko::links {

enum class NavigationVerdict { Allow, Refuse };

// The sign-in providers' hosts and localhost; the service's own host comes
// first at run time (allowed_hosts()).
inline constexpr std::array<std::string_view, 5> kFixedAllowedHosts {
    "accounts.google.com",
    "login.microsoftonline.com",
    "appleid.apple.com",
    "github.com",
    "localhost",
};

// The six hosts in testing order: the service host, then kFixedAllowedHosts.
std::array<std::string, 6> allowed_hosts();

// What follows the first "://", cut before a further "://" and then before
// the first "/". Empty when there is no "://". User info and port stay in it:
// it is compared whole, never split.
std::string_view authority_text(std::string_view url);

// The decision for one navigation target (its serialised URL text), given the
// current service address whose exact authority is also admitted, so that a
// development address such as http://localhost:5173 works.
NavigationVerdict decide_navigation(std::string_view url, std::string_view service_address);

} // namespace vesko::links
