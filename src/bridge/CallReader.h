#pragma once

// Reading a page's call off either transport, up to the point where it can be
// dispatched: the invoke key first, then everything else, each part bounded.
// No WebKit here: the transports hand over the text, path, headers and body
// they got, so that the same readers run under the fuzzers.

#include "bridge/Dispatch.h"
#include "core/BoundedJson.h"

#include <string>
#include <string_view>
#include <variant>

namespace vesko::bridge {

inline constexpr std::string_view kKeyField = "__BRIDGE_INVOKE_KEY__";

// Set by the page script on every call: "top" for the top-level document,
// "embedded" for a frame.
inline constexpr std::string_view kFrameHeader = "Bridge-Frame";

// A call whose invoke key is not the bridge's: it is not run and not
// answered; `received` is the key it carried, for the stderr line.
struct WrongKey {
    std::string received;
};

// What a reader makes of a call: an error to answer it with, a wrong key, or
// the call itself.
template <class T>
using CallRead = std::variant<Error, WrongKey, T>;

// A message handler call: one JSON text
//   {__BRIDGE_INVOKE_KEY__, cmd, callback, error, payload, binary, options, origin, frame}
// `origin` is the frame's origin as the page script captured it before any
// page script ran; `binary` marks a payload that was raw bytes; `frame` is the
// script's own frame marker, never a header the caller chose.
// The key is found by a scan that builds nothing (and stops as soon as it has
// the key, which the page script writes first); only a message with the right
// key is then parsed into values.
CallRead<CallRequest> read_call_message(std::string_view text, std::string_view expected_key,
    const core::JsonLimits& limits = core::kJsonLimits);

// The head of a bridge scheme call: what it must carry, then its key. The key
// header is taken out of `headers`, so no command gets to see (or echo) it.
struct SchemeHead {
    std::string command;
    bool json_body = true;  // application/json, else application/octet-stream
};
CallRead<SchemeHead> read_scheme_head(const char* path, core::Headers& headers, std::string_view expected_key);

// The payload of a bridge scheme call whose key was right. The body has
// already been cut off at `limits.max_bytes` by whoever read it.
[[nodiscard]] Result<core::Payload> read_scheme_body(std::string_view body, bool json_body,
    const core::JsonLimits& limits = core::kJsonLimits);

// The error for a body that went past the size limit while it was read.
std::string body_too_large_error(const core::JsonLimits& limits = core::kJsonLimits);

} // namespace vesko::bridge
