#pragma once

// Request headers the page adds to update requests: ordered name/value pairs,
// checked before any request is made, since they end up verbatim on the wire.

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesko::updater {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kInvalidHeaderName = "invalid HTTP header name";
inline constexpr std::string_view kInvalidHeaderValue = "failed to parse header value";

// A header name is an RFC 9110 token; a value holds no control character but
// horizontal tab (so never CR, LF or NUL).
[[nodiscard]] Result<void> check_header(std::string_view name, std::string_view value);

// Replaces every header of that name (names compare without case) by one, at
// the place of the first, or appends it.
void set_header(HeaderList& headers, std::string name, std::string value);
// Appends alongside any existing header of that name.
void append_header(HeaderList& headers, std::string name, std::string value);
bool has_header(const HeaderList& headers, std::string_view name);
// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);

} // namespace vesko::updater
