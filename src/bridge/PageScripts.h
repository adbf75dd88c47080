#pragma once

// The scripts every page of a shell window gets before its own scripts run,
// in every frame, in this order: the page globals and the bridge (with the
// invoke key and the window's label), the `path` constants, then each
// service's page script in service registration order.

#include "core/Service.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vesko::bridge {

std::string bridge_script(std::string_view invoke_key, std::string_view label);

void add_page_scripts(WebKitUserContentManager* content, std::string_view invoke_key, std::string_view label,
    std::span<const std::unique_ptr<core::Service>> services);

} // namespace vesko::bridge
