#pragma once

// The fallback transport: the `ipc` script message handler, for pages whose
// content security policy blocks the bridge scheme. The page script posts one
// JSON text per call; the answer goes back as the reply to that very message,
// so it reaches the frame and document that asked and no other.

#include <webkit2/webkit2.h>

#include <memory>

namespace vesko::bridge {

class BridgeState;

inline constexpr const char* kMessageHandlerName = "ipc";

void connect_message_handler(WebKitUserContentManager* content, std::weak_ptr<BridgeState> bridge,
    WebKitWebView* view);

} // namespace vesko::bridge
