#include "notify/SetUnread.h"

#include "bridge/Args.h"
#include "core/Application.h"
#include "core/MainThread.h"
#include "notify/LauncherBadge.h"

namespace vesko::notify {

namespace {

// The application's one badge, made at the first request.
LauncherBadge& badge(core::AppHandle app)
{
    auto badge = app->state<LauncherBadge>();
    if (!badge) {
        badge = std::make_shared<LauncherBadge>();
        app->manage(badge);
    }
    return *badge;
}

} // namespace

std::string launcher_entry_id(const core::ConfigRecord& config)
{
    return config.product_name + ".desktop";
}

void set_unread(core::AppHandle app, core::Invocation& call)
{
    auto count = bridge::arg<std::int64_t>(call, "count");
    if (!count)
        return call.reply.error(count.error().message);
    if (app->window(core::kMainLabel)) {
        // A window request: carried out on the main thread, where libunity
        // lives; its outcome never reaches the page.
        core::post_to_main([app, count = *count, entry = launcher_entry_id(app->config())] {
            if (count > 0)
                badge(app).show(entry, count);
            else
                badge(app).remove(entry);
        });
    }
    call.reply.ok();
}

} // namespace vesko::notify
