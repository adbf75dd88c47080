/*
 * Default hooks: init succeeds without reading its settings, the window and exit hooks do nothing,
 * and the command table is empty.
 */
#include "core/Service.h"

#include "core/AppHandle.h"

namespace vesko::core {

Result<void> Service::init(AppHandle, const nlohmann::json&)
{
    return {};
}

void Service::on_window_created(AppHandle, Window&) { }

void Service::on_window_event(AppHandle, Window&, const WindowEvent&) { }

void Service::on_exit(AppHandle) { }

const CommandTable& Service::commands() const
{
    // A function-local static, so the returned reference stays valid after the call.
    static const CommandTable empty;
    return empty;
}

} // namespace vesko::core
