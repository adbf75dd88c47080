#pragma once

// Where the workspace lives: the service address (with the VESKO_DESKTOP_URL
// override) and the address origin derived from it.

#include "core/Result.h"

#include <string>
#include <string_view>

namespace vesko::core {

inline constexpr const char* kServiceAddressVariable = "VESKO_DESKTOP_URL";

// The service origin followed by "/dashboard".
std::string default_service_address();

// Reads VESKO_DESKTOP_URL anew on every call: its value when set (even empty)
// and valid UTF-8, the default address otherwise.
std::string resolve_service_address();

// The address up to its third "/": scheme, "://" and host[:port].
std::string address_origin(std::string_view address);

// The text when it parses as an absolute URL, an error otherwise.
[[nodiscard]] Result<std::string> parse_absolute_url(std::string_view text);

// The service address a window can load: VESKO_DESKTOP_URL when it is an
// absolute URL, the default address otherwise. It reports nothing, so that it
// can be asked on every navigation and menu action.
std::string usable_service_address();

// The same for creating a window: a value that is not an absolute URL is also
// reported on stderr (naming it), once per window.
std::string loadable_service_address();

} // namespace vesko::core
