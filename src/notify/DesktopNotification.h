#pragma once

// One desktop notification as the notification server receives it, and the
// sending of it over the session bus.

#include "notify/NotificationOptions.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesko::notify {

struct DesktopNotification {
    std::string app_name;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::optional<std::string> sound;  // the "sound-name" hint
};

// The notification a page's options make: without a title the summary is the
// product name, without an icon the icon is the executable's name.
DesktopNotification make_notification(
    const NotificationOptions& options, std::string_view executable_name, std::string_view product_name);

// Calls Notify on the session bus's notification server and waits for its
// answer, which is dropped, as is any failure (no bus, no server). Blocks:
// for the worker runtime only.
void send_notification(const DesktopNotification& notification);

// The file name of the running executable, e.g. "vesko-desktop".
std::string executable_name();

} // namespace vesko::notify
