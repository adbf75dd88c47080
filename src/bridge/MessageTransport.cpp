#include "bridge/MessageTransport.h"

#include "bridge/Bridge.h"
#include "bridge/BridgeState.h"
#include "bridge/Dispatch.h"
#include "bridge/InvokeKey.h"
#include "bridge/PageDelivery.h"

#include <cstdio>

namespace vesko::bridge {

namespace {

constexpr std::string_view kKeyField = "__BRIDGE_INVOKE_KEY__";

struct HandlerLink {
    std::weak_ptr<BridgeState> bridge;
    WebKitWebView* view;
};

using ReplyHandle = std::shared_ptr<WebKitScriptMessageReply>;

ReplyHandle hold(WebKitScriptMessageReply* reply)
{
    return ReplyHandle(webkit_script_message_reply_ref(reply),
        [](WebKitScriptMessageReply* r) { webkit_script_message_reply_unref(r); });
}

using ContextHandle = std::shared_ptr<JSCContext>;

// The context the message arrived in; replies are made in it.
ContextHandle context_of(JSCValue* value)
{
    return ContextHandle(static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))),
        [](JSCContext* c) { g_object_unref(c); });
}

void send_reply(JSCContext* context, WebKitScriptMessageReply* reply, const std::string& text)
{
    g_autoptr(JSCValue) value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
}

std::string answer_text(bool ok, const std::string& descriptor)
{
    return std::string(R"({"ok":)") + (ok ? "true" : "false") + R"(,"answer":)" + descriptor + "}";
}

std::string error_text(const std::string& message)
{
    return answer_text(false, R"({"kind":"json","value":)" + dump_json(core::Json(message)) + "}");
}

// A call message as the page script writes it:
//   {cmd, callback, error, payload, binary, options, origin, frame, __BRIDGE_INVOKE_KEY__}
// `origin` is the frame's origin as the script captured it before any page
// script ran; `binary` marks a payload that was raw bytes.
struct Message {
    CallRequest request;
    std::string key;
};

// Every field is checked before it is read: the message is page input, and a
// type the reader did not expect must not become an exception in WebKit's
// callback.
Result<Message> read_message(JSCValue* value)
{
    if (!jsc_value_is_string(value))
        return make_error("the bridge message must be a JSON text");
    g_autofree char* text = jsc_value_to_string(value);
    core::Json json = core::Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return make_error("the bridge message is not a JSON object");

    auto text_field = [&](std::string_view name) -> Result<std::string> {
        auto it = json.find(name);
        if (it == json.end() || !it->is_string())
            return make_error("the bridge message lacks `" + std::string(name) + "`");
        return it->get<std::string>();
    };
    for (std::string_view name : {"callback", "error"}) {
        auto it = json.find(name);
        if (it == json.end() || !it->is_number_unsigned())
            return make_error("the bridge message lacks `" + std::string(name) + "`");
    }

    Message message;
    auto command = text_field("cmd");
    auto key = text_field(kKeyField);
    auto origin = text_field("origin");
    for (auto* field : {&command, &key, &origin})
        if (!*field)
            return tl::unexpected(field->error());
    message.request.command = std::move(*command);
    message.key = std::move(*key);
    message.request.origin = std::move(*origin);

    auto payload_field = json.find("payload");
    core::Json payload = payload_field == json.end() ? core::Json::object() : *payload_field;
    auto binary = json.find("binary");
    if (binary != json.end() && binary->is_boolean() && binary->get<bool>()) {
        core::Bytes bytes;
        if (!payload.is_array())
            return make_error("the bridge message's binary payload is not a byte array");
        for (const auto& byte : payload) {
            if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255)
                return make_error("the bridge message's binary payload is not a byte array");
            bytes.push_back(byte.get<std::uint8_t>());
        }
        message.request.payload = std::move(bytes);
    } else {
        message.request.payload = std::move(payload);
    }

    auto options = json.find("options");
    if (options != json.end() && options->is_object()) {
        auto headers = options->find("headers");
        if (headers != options->end() && headers->is_object())
            for (const auto& [name, header] : headers->items())
                if (header.is_string())
                    message.request.headers[name] = header.get<std::string>();
    }
    // The frame marker is the script's, never the caller's header.
    auto frame = json.find("frame");
    message.request.headers[std::string(kFrameHeader)] =
        frame != json.end() && frame->is_string() ? frame->get<std::string>() : std::string();
    return message;
}

void delete_handler_link(gpointer data, GClosure*) noexcept
{
    delete static_cast<HandlerLink*>(data);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
    gpointer data) noexcept
{
    auto* link = static_cast<HandlerLink*>(data);
    auto bridge = link->bridge.lock();
    auto page = bridge ? bridge->page(link->view) : nullptr;
    if (!page)
        return TRUE;  // unanswered: the page script ignores the automatic empty reply

    auto message = read_message(value);
    if (!message) {
        send_reply(jsc_value_get_context(value), reply, error_text(message.error().message));
        return TRUE;
    }
    // Only the page script holds the key; a message without it is not run
    // and not answered.
    if (!invoke_key_matches(bridge->invoke_key(), message->key)) {
        std::string line = wrong_key_line(bridge->invoke_key(), message->key) + "\n";
        std::fputs(line.c_str(), stderr);
        return TRUE;
    }

    // With the key checked, the message was built by the page script, and its
    // `origin` is the one that script captured in its frame before any page
    // code ran: the access check judges the calling frame by it, as it does
    // by the Origin header on the scheme.
    CallRequest& request = message->request;
    // The channel fetch answers inline whatever the size: queueing its answer
    // again would only send the page back for another fetch.
    Queueing queueing = request.command == kChannelFetchCommand ? Queueing::Never : Queueing::Allowed;
    std::weak_ptr<PageState> weak_page = page;
    core::Reply answer = main_thread_reply(request.command,
        [weak_page, held = hold(reply), context = context_of(value), origin = request.origin, queueing](
            Result<core::Payload> result) {
            auto page = weak_page.lock();
            if (!page || page->closed())
                return;
            std::string text = result
                ? answer_text(true, describe_value(*page, std::move(*result), origin, queueing))
                : error_text(result.error().message);
            send_reply(context.get(), held.get(), text);
        });
    dispatch(*bridge, *page, std::move(request), std::move(answer));
    return TRUE;
}

} // namespace

void connect_message_handler(WebKitUserContentManager* content, std::weak_ptr<BridgeState> bridge,
    WebKitWebView* view)
{
    g_signal_connect_data(content, "script-message-with-reply-received::ipc", G_CALLBACK(on_script_message),
        new HandlerLink {std::move(bridge), view}, delete_handler_link, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandlerName, nullptr);
}

} // namespace vesko::bridge
