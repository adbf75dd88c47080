#include "bridge/MessageTransport.h"

#include "bridge/Bridge.h"
#include "bridge/BridgeState.h"
#include "bridge/CallReader.h"
#include "bridge/Dispatch.h"
#include "bridge/InvokeKey.h"
#include "bridge/PageDelivery.h"

#include <cstdio>

namespace vesko::bridge {

namespace {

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

    if (!jsc_value_is_string(value)) {
        send_reply(jsc_value_get_context(value), reply, error_text("the bridge message must be a JSON text"));
        return TRUE;
    }
    // As bytes: a text with a NUL in it must not be cut short at the NUL.
    g_autoptr(GBytes) text = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const char* chars = text ? static_cast<const char*>(g_bytes_get_data(text, &size)) : nullptr;
    auto read = read_call_message(chars ? std::string_view(chars, size) : std::string_view(), bridge->invoke_key());
    if (const auto* error = std::get_if<Error>(&read)) {
        send_reply(jsc_value_get_context(value), reply, error_text(error->message));
        return TRUE;
    }
    // Only the page script holds the key; a message without it is not run
    // and not answered.
    if (const auto* wrong = std::get_if<WrongKey>(&read)) {
        std::string line = wrong_key_line(bridge->invoke_key(), wrong->received) + "\n";
        std::fputs(line.c_str(), stderr);
        return TRUE;
    }

    // With the key checked, the message was built by the page script, and its
    // `origin` is the one that script captured in its frame before any page
    // code ran: the access check judges the calling frame by it, as it does
    // by the Origin header on the scheme.
    CallRequest& request = std::get<CallRequest>(read);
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
