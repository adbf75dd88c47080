#pragma once

// Link texts as the shell reads them: whether a text is a URL, and which page
// of the service a vesko:// link names. Pure text handling, so that links
// from the bus and the command line can be checked without a window.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::links {

inline constexpr std::string_view kLinkPrefix = "vesko://";

// The serialised form of `text` (scheme in lower case, reserved characters
// escaped, the host as written) when it parses as an absolute URL.
[[nodiscard]] std::optional<std::string> parse_link(std::string_view text);

// Strips every leading "vesko://", then every leading "open", then every
// leading "/"; what remains (query and fragment included) is a path on the
// address origin. Nothing remaining means the service address itself. Every
// text yields a target; there is no error case.
std::string deep_link_target(std::string_view link, std::string_view service_address);

// The first argument of a launch that begins with "vesko://", as given. The
// scan is case-sensitive on purpose, and covers every argument, so a link that
// is not the only argument is still followed.
std::optional<std::string> first_link_argument(const std::vector<std::string>& arguments);

} // namespace vesko::links
