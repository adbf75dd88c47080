#include "bridge/Channel.h"

#include "bridge/Args.h"
#include "bridge/BridgeState.h"
#include "bridge/PageDelivery.h"
#include "core/MainThread.h"

#include <charconv>

namespace vesko::bridge {

Result<std::uint32_t> parse_channel_string(std::string_view text)
{
    if (!text.starts_with(kChannelPrefix))
        return make_error(std::string(kInvalidChannel));
    std::string_view digits = text.substr(kChannelPrefix.size());
    std::uint32_t id = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return make_error(std::string(kInvalidChannel));
    return id;
}

Result<Channel> Channel::from_arg(core::AppHandle app, const core::Invocation& call, std::string_view key)
{
    auto text = arg<std::string>(call, key);
    if (!text)
        return tl::unexpected(text.error());
    auto id = parse_channel_string(*text);
    if (!id)
        return make_error(args_error(call.command, key, id.error().message));

    // Messages are delivered by scripts the shell runs in the top-level
    // document; a channel opened by an embedded frame would hand its messages
    // to the page around it, so it is refused.
    auto frame = call.headers.find(kFrameHeader);
    if (frame == call.headers.end() || frame->second != kTopFrame)
        return make_error(args_error(call.command, key, "channels are only available to the top-level page"));
    auto bridge = bridge_of(*app);
    auto page = bridge ? bridge->page(call.webview_label) : nullptr;
    if (!page)
        return make_error(args_error(call.command, key, "the page is gone"));
    return Channel(page->channel(page, *id, call.page_url));
}

std::uint32_t Channel::id() const
{
    return m_state->callback_id;
}

void Channel::send(core::Json message) const
{
    send_payload(std::move(message));
}

void Channel::send(core::Bytes message) const
{
    send_payload(std::move(message));
}

void Channel::send(core::JsonText message) const
{
    send_payload(std::move(message));
}

void Channel::send_payload(core::Payload message) const
{
    // The index is taken and the delivery posted under one lock, so posts
    // reach the main loop in index order whichever threads send.
    std::lock_guard lock(m_state->mutex);
    std::uint32_t index = m_state->next_index++;
    core::post_to_main([state = m_state, index, message = std::move(message)]() mutable {
        auto page = state->page.lock();
        if (!page || page->closed() || page->document() != state->document)
            return;
        std::string descriptor = describe_value(*page, std::move(message), state->origin, Queueing::Allowed);
        page->evaluate(state->document, channel_script(state->callback_id, index, descriptor));
    });
}

} // namespace vesko::bridge
