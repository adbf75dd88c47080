#pragma once

// The options record a page passes to `notify`. It has twenty optional fields;
// on this desktop four of them shape the notification (title, body, icon,
// sound) and the rest are checked and then ignored. Keys the record does not
// know are ignored as well, so options written for a browser's Notification
// pass through.

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace vesko::notify {

// Longest text a field may hold, in bytes: far beyond what a notification
// bubble shows, small enough that a hostile page cannot make the shell copy
// and send megabytes per call.
inline constexpr std::size_t kMaxOptionText = 64 * 1024;
// Most entries a list field (inbox lines, attachments) may hold.
inline constexpr std::size_t kMaxOptionItems = 256;

struct NotificationOptions {
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<std::string> icon;
    std::optional<std::string> sound;
};

// Reads and checks the record. A null field counts as absent. The error is the
// reason part of the bridge's argument error.
[[nodiscard]] Result<NotificationOptions> read_notification_options(const nlohmann::json& record);

} // namespace vesko::notify
