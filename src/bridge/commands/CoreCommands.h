#pragma once

// The framework's own command namespaces that pages may query: `app`, `path`,
// `window` and `webview`. Which pages may call which of them is the access
// table's business, not theirs.

#include "core/Application.h"

#include <memory>

namespace vesko::bridge {

void add_core_command_services(core::Application& app);

std::unique_ptr<core::Service> make_app_service();
std::unique_ptr<core::Service> make_path_service();
std::unique_ptr<core::Service> make_window_service();
std::unique_ptr<core::Service> make_webview_service();

} // namespace vesko::bridge
