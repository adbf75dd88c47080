#pragma once

// The bridge scheme, ipc://localhost/<command>: the page script POSTs each
// call there, and the answer comes back as the HTTP response.

#include <webkit2/webkit2.h>

#include <memory>

namespace vesko::bridge {

class BridgeState;

inline constexpr const char* kBridgeScheme = "ipc";

void register_bridge_scheme(WebKitWebContext* context, std::weak_ptr<BridgeState> bridge);

} // namespace vesko::bridge
