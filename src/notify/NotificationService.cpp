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

NotificationService::NotificationService() : core::Service("notification"), m_executable_name(executable_name())
{
    m_commands = {
        {"notify",
            [this](core::AppHandle app, core::Invocation& call) {
                auto options = bridge::arg<nlohmann::json>(call, "options")
                                   .and_then([&](const nlohmann::json& record) {
                                       return read_notification_options(record).or_else([&](const Error& error) {
                                           return Result<NotificationOptions>(make_error(
                                               bridge::args_error(call.command, "options", error.message)));
                                       });
                                   });
                if (!options)
                    return call.reply.error(options.error().message);
                // The page learns only that the options were good; what the
                // server makes of them, or whether there is one, is not its
                // concern.
                core::run_on_worker([notification = make_notification(
                                         *options, m_executable_name, app->config().product_name)] {
                    send_notification(notification);
                });
                call.reply.ok();
            }},
        {"request_permission",
            [](core::AppHandle, core::Invocation& call) { call.reply.ok(nlohmann::json("granted")); }},
        {"is_permission_granted", [](core::AppHandle, core::Invocation& call) { call.reply.ok(nlohmann::json(true)); }},
    };
}

std::string_view NotificationService::page_script() const
{
    return js::k_notification;
}

} // namespace vesko::notify
