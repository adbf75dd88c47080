#include "notify/NotificationService.h"

#include "bridge/Args.h"
#include "core/Application.h"
#include "core/MainThread.h"
#include "notify/DesktopNotification.h"
#include "notify/NotificationOptions.h"

namespace vesko::notify {

namespace js {
extern const std::string_view k_notification;
} // namespace js

namespace {

// The "options" argument as a checked record; any fault is the bridge's
// argument error naming `options`.
Result<NotificationOptions> options_arg(const core::Invocation& call)
{
    auto record = bridge::arg<nlohmann::json>(call, "options");
    if (!record)
        return make_error(record.error().message);
    auto options = read_notification_options(*record);
    if (!options)
        return make_error(bridge::args_error(call.command, "options", options.error().message));
    return options;
}

} // namespace

NotificationService::NotificationService() : core::Service("notification"), m_executable_name(executable_name())
{
    m_commands = {
        {"notify", [this](core::AppHandle app, core::Invocation& call) { notify(app, call); }},
        {"request_permission",
            [](core::AppHandle, core::Invocation& call) { call.reply.ok(nlohmann::json("granted")); }},
        {"is_permission_granted", [](core::AppHandle, core::Invocation& call) { call.reply.ok(nlohmann::json(true)); }},
    };
}

void NotificationService::notify(core::AppHandle app, core::Invocation& call) const
{
    auto options = options_arg(call);
    if (!options)
        return call.reply.error(options.error().message);
    // The page learns only that its options were good: what the server makes
    // of them, or whether there is one, is not its concern.
    core::run_on_worker(
        [notification = make_notification(*options, m_executable_name, app->config().product_name)] {
            send_notification(notification);
        });
    call.reply.ok();
}

std::string_view NotificationService::page_script() const
{
    return js::k_notification;
}

} // namespace vesko::notify
