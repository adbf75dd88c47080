#pragma once

// The notification service: raises desktop notifications for pages and tells
// them that notifications are allowed (this desktop never asks the user).
// Which pages may call it is the access table's business: the workspace only
// in `main`, the shell's own pages everywhere. Its page script replaces the
// page's `Notification` with one that calls these commands.

#include "core/AppHandle.h"
#include "core/Service.h"

#include <string>

namespace vesko::notify {

class NotificationService : public core::Service {
public:
    NotificationService();

    const core::CommandTable& commands() const override { return m_commands; }
    std::string_view page_script() const override;

private:
    void notify(core::AppHandle app, core::Invocation& call) const;

    // Taken once, at start-up, so that an update replacing the executable on
    // disk does not change the name notifications carry.
    std::string m_executable_name;
    core::CommandTable m_commands;
};

} // namespace vesko::notify
