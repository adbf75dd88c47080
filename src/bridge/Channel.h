#pragma once

// Channels: a stream of messages from the shell to one callback of the page
// that made a call. The page passes "__CHANNEL__:" + its callback id as an
// argument; a command reads it with Channel::from_arg and may then send JSON
// or byte messages from any thread. Messages are numbered in sending order
// (`index`); small ones are written into the delivering script, larger ones
// wait in the web view's queue until the page fetches them.

#include "core/AppHandle.h"
#include "core/Command.h"
#include "core/Result.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace vesko::bridge {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
inline constexpr std::string_view kInvalidChannel = "invalid channel string";

// The callback id of a channel argument text, or "invalid channel string".
[[nodiscard]] Result<std::uint32_t> parse_channel_string(std::string_view text);

struct ChannelState;

class Channel {
public:
    // Reads the channel argument `key` of `call`. Call it from the command's
    // handler (main thread): the channel is bound to the page that made the
    // call, and goes quiet once that page is gone. Only the top-level page of
    // a web view can receive channel messages.
    [[nodiscard]] static Result<Channel> from_arg(core::AppHandle app, const core::Invocation& call,
        std::string_view key);

    std::uint32_t id() const;
    // Both are safe from any thread; messages keep their sending order.
    void send(core::Json message) const;
    void send(core::Bytes message) const;
    void send(core::JsonText message) const;

private:
    explicit Channel(std::shared_ptr<ChannelState> state) : m_state(std::move(state)) { }
    void send_payload(core::Payload message) const;

    std::shared_ptr<ChannelState> m_state;
};

} // namespace vesko::bridge
