#pragma once

// The page bridge: how pages in shell windows call the shell. install() sets
// it up on an application before its services are added: it generates the
// invoke key, registers the `resources` and `event` core services, and makes
// every new web view ready (bridge scheme, message handler, page scripts).

#include "core/Application.h"

#include <string>
#include <string_view>

namespace vesko::bridge {

// The bridge's own command: the next queued chunk of a large answer or channel
// message. It is exempt from the access check.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__BRIDGE_CHANNEL__|fetch";
inline constexpr std::string_view kChannelIdHeader = "Bridge-Channel-Id";

void install(core::Application& app);

// The process's invoke key (the page scripts carry it), or empty before
// install(). For diagnostics and tests; pages never see it outside the
// transport script's closure.
std::string invoke_key(const core::Application& app);

} // namespace vesko::bridge
