#include "bridge/SchemeTransport.h"

#include "bridge/BridgeState.h"
#include "bridge/CallReader.h"
#include "bridge/Dispatch.h"
#include "bridge/InvokeKey.h"
#include "bridge/PageDelivery.h"

#include <cstdio>

namespace vesko::bridge {

namespace {

constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kBytesType = "application/octet-stream";

using RequestHandle = std::shared_ptr<WebKitURISchemeRequest>;

RequestHandle hold(WebKitURISchemeRequest* request)
{
    return RequestHandle(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
        [](WebKitURISchemeRequest* r) { g_object_unref(r); });
}

// The answer of a call. Every answer carries the CORS headers: the handler has
// already run by the time WebKit applies CORS, so refusing to share the
// answer would protect nothing, and without them no page could read it.
void finish(WebKitURISchemeRequest* request, const Result<core::Payload>& result)
{
    std::string body;
    std::string_view type = "text/plain";
    if (!result) {
        body = result.error().message;
    } else if (const auto* json = std::get_if<core::Json>(&*result)) {
        body = dump_json(*json);
        type = kJsonType;
    } else if (const auto* text = std::get_if<core::JsonText>(&*result)) {
        body = text->text;
        type = kJsonType;
    } else {
        const auto& bytes = std::get<core::Bytes>(*result);
        body.assign(bytes.begin(), bytes.end());
        type = kBytesType;
    }
    std::string content_type(type);
    g_autoptr(GBytes) data = g_bytes_new(body.data(), body.size());
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, gint64(body.size()));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Bridge-Response", result ? "ok" : "error");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Bridge-Response");
    // An answer opened as a document (a frame navigated to the scheme) must
    // never be sniffed into HTML and run as script.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void refuse_silently(WebKitURISchemeRequest* request)
{
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
    webkit_uri_scheme_request_finish_error(request, error);
}

core::Headers read_headers(WebKitURISchemeRequest* request)
{
    core::Headers headers;
    SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request);
    if (!soup)
        return headers;
    soup_message_headers_foreach(soup,
        [](const char* name, const char* value, gpointer data) {
            auto& into = *static_cast<core::Headers*>(data);
            auto [it, inserted] = into.emplace(name, value);
            if (!inserted)
                it->second += std::string(", ") + value;
        },
        &headers);
    return headers;
}

// The whole body, or an error: a body that cannot be read to its end must
// not run its command on what arrived, and one past the limit is not read
// further. Bridge bodies are already in memory (the page handed them over
// whole), so reading them here does not wait.
Result<std::string> read_body(WebKitURISchemeRequest* request)
{
    std::string body;
    g_autoptr(GInputStream) stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream)
        return body;
    const std::size_t limit = core::kJsonLimits.max_bytes;
    char buffer[65536];
    for (;;) {
        g_autoptr(GError) error = nullptr;
        gssize read = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
        if (read < 0)
            return make_error(std::string("the request body cannot be read: ") + error->message);
        if (read == 0)
            return body;
        if (body.size() + std::size_t(read) > limit)
            return make_error(body_too_large_error());
        body.append(buffer, std::size_t(read));
    }
}

// Steps 1 and 2 of every call: the parts a call must have, then the key. A
// call with a wrong key is not run and gets no answer (only the line on
// stderr); every other refusal is answered with the reason.
void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) noexcept
{
    auto bridge = static_cast<std::weak_ptr<BridgeState>*>(data)->lock();
    auto page = bridge ? bridge->page(webkit_uri_scheme_request_get_web_view(request)) : nullptr;
    if (!page) {
        finish(request, make_error("the bridge serves shell windows only"));
        return;
    }

    core::Headers headers = read_headers(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto head = read_scheme_head(path, headers, bridge->invoke_key());
    if (const auto* error = std::get_if<Error>(&head)) {
        finish(request, tl::unexpected(*error));
        return;
    }
    if (const auto* wrong = std::get_if<WrongKey>(&head)) {
        std::string line = wrong_key_line(bridge->invoke_key(), wrong->received) + "\n";
        std::fputs(line.c_str(), stderr);
        refuse_silently(request);
        return;
    }
    auto& [command, json_body] = std::get<SchemeHead>(head);

    // Only a call with the right key has its body read at all.
    auto payload = read_body(request).and_then(
        [&](const std::string& body) { return read_scheme_body(body, json_body); });
    if (!payload) {
        finish(request, tl::unexpected(payload.error()));
        return;
    }

    // WebKit sets Origin and page code cannot: it names the frame that made
    // the request, and the access check judges that frame and no other.
    std::string origin = headers.find("Origin")->second;
    RequestHandle held = hold(request);
    core::Reply reply = main_thread_reply(command, [held](Result<core::Payload> result) {
        finish(held.get(), result);
    });
    dispatch(*bridge, *page, {std::move(command), std::move(*payload), std::move(headers), std::move(origin)},
        std::move(reply));
}

void delete_bridge_reference(gpointer data) noexcept
{
    delete static_cast<std::weak_ptr<BridgeState>*>(data);
}

} // namespace

void register_bridge_scheme(WebKitWebContext* context, std::weak_ptr<BridgeState> bridge)
{
    webkit_web_context_register_uri_scheme(context, kBridgeScheme, on_bridge_request,
        new std::weak_ptr<BridgeState>(std::move(bridge)), delete_bridge_reference);
    // Secure, so that https pages may fetch it without mixed-content
    // blocking; CORS-enabled, so that pages of any origin can read answers.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kBridgeScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kBridgeScheme);
}

} // namespace vesko::bridge
