/*
 * Turns command results into the descriptor texts the page script decodes, and wraps descriptors
 * and events in calls to the page script's internals. describe_value keeps a value inline while it
 * fits or queueing is off. Otherwise it hands the value to the page's queue and describes only the
 * returned id. Each text goes into a script as a quoted string literal.
 */
#include "bridge/PageDelivery.h"

#include "bridge/BridgeState.h"

namespace vesko::bridge {

namespace {

// A JavaScript string literal holding `text`.
std::string string_literal(std::string_view text)
{
    // The JSON form of a string is a quoted, escaped string that the page script reads back as the
    // same text.
    return dump_json(core::Json(std::string(text)));
}

} // namespace

std::string dump_json(const core::Json& value)
{
    // Compact output, with no indentation or newlines; non-ASCII is kept as UTF-8 rather than
    // escaped.
    return value.dump(-1, ' ', false, core::Json::error_handler_t::replace);
}

std::string describe_value(PageState& page, core::Payload value, const std::string& origin, Queueing queueing)
{
    // With Queueing::Never, every branch below returns inline, whatever the size.
    bool may_queue = queueing == Queueing::Allowed;
    if (const auto* json = std::get_if<core::Json>(&value)) {
        std::string text = dump_json(*json);
        // The limit is measured on the dumped text. JSON dumping to kMaxInlineJson bytes or fewer
        // is inlined; one byte more is queued.
        if (!may_queue || text.size() <= kMaxInlineJson)
            return R"({"kind":"json","value":)" + text + "}";
    } else if (const auto* json_text = std::get_if<core::JsonText>(&value)) {
        // JsonText is already JSON and is spliced in unchanged, without being parsed again.
        if (!may_queue || json_text->text.size() <= kMaxInlineJson)
            return R"({"kind":"json","value":)" + json_text->text + "}";
    } else {
        const auto& bytes = std::get<core::Bytes>(value);
        if (!may_queue || bytes.size() <= kMaxInlineBytes) {
            std::string text = R"({"kind":"bytes","value":[)";
            // Bytes are written as a comma-separated decimal array, so bytes 1 and 255 give
            // [1,255].
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (i)
                    text += ',';
                text += std::to_string(bytes[i]);
            }
            return text + "]}";
        }
    }
    // Reached only when queueing is allowed and the value is too large. The page keeps the value
    // together with the calling origin, and the id is what the channel fetch later asks for.
    std::uint32_t id = page.enqueue(std::move(value), origin);
    return R"({"kind":"queued","id":)" + std::to_string(id) + "}";
}

std::string channel_script(std::uint32_t callback_id, std::uint32_t index, std::string_view descriptor)
{
    // For callback 3 and index 0, this yields __channelMessage(3,0,"...") with the descriptor as a
    // quoted string argument.
    return "window.__SHELL_INTERNALS__.__channelMessage(" + std::to_string(callback_id) + "," + std::to_string(index)
        + "," + string_literal(descriptor) + ")";
}

std::string event_script(std::uint32_t handler, const core::AppEvent& event)
{
    // The message is dumped to JSON and then quoted as a string literal, so the page script parses
    // that string to recover the event.
    core::Json message {{"event", event.name}, {"id", event.id}, {"payload", event.payload}};
    return "window.__SHELL_INTERNALS__.__eventMessage(" + std::to_string(handler) + ","
        + string_literal(dump_json(message)) + ")";
}

} // namespace vesko::bridge
