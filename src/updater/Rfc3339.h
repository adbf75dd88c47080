#pragma once

// Publication times of releases: RFC 3339 text in, RFC 3339 text out.

#include "core/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesko::updater {

struct Timestamp {
    std::int64_t unix_seconds = 0;   // UTC
    std::uint32_t nanoseconds = 0;   // below one second
    std::int32_t offset_seconds = 0; // the offset the text was written with

    bool operator==(const Timestamp&) const = default;
};

// An RFC 3339 date-time ("2024-05-01T10:00:00Z", "2024-05-01T12:00:00.5+02:00");
// the error says what is wrong.
[[nodiscard]] Result<Timestamp> parse_rfc3339(std::string_view text);

// The time in RFC 3339 form at its own offset ("Z" for UTC), with a fraction
// only when there is one; nothing when the year falls outside 0000..9999.
std::optional<std::string> format_rfc3339(const Timestamp& time);

} // namespace vesko::updater
