#pragma once

// Update endpoint addresses: the configured templates with their placeholders
// filled in, in both the percent-encoded form a URL parser leaves of "{{...}}"
// in a path and the plain form that survives in a query.

#include "core/Result.h"
#include "updater/Version.h"

#include <string>
#include <string_view>

namespace vesko::updater {

struct Placeholders {
    std::string current_version;  // already encoded, see encode_version
    std::string target;
    std::string arch;
    std::string bundle_type;
};

// The version's text with control characters, DEL and "+" percent-encoded and
// nothing else: 1.0.0+build.7 becomes 1.0.0%2Bbuild.7.
std::string encode_version(const Version& version);

// The endpoint with every placeholder replaced, checked to be an absolute URL
// and written back as the URL parser writes it (scheme in lower case, a raw
// space escaped, percent-escapes kept); the error is the URL parser's message.
[[nodiscard]] Result<std::string> expand_endpoint(std::string_view endpoint, const Placeholders& values);

// Whether `text` parses as an absolute URL, and its scheme (lower case).
[[nodiscard]] Result<std::string> url_scheme(std::string_view text);

} // namespace vesko::updater
