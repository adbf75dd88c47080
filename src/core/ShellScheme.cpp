#include "core/ShellScheme.h"

#include <brotli/decode.h>
#include <webkit2/webkit2.h>

namespace vesko::core {

namespace {

// Decodes through a fixed 16 KiB buffer, appending each chunk and looping while the decoder
// reports it needs more output; any other final result than success, including input that ends too
// early, becomes an error.
Result<std::string> decompress(std::span<const unsigned char> compressed)
{
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string output;
    size_t available_in = compressed.size();
    const uint8_t* next_in = compressed.data();
    BrotliDecoderResult result;
    do {
        uint8_t buffer[16384];
        size_t available_out = sizeof buffer;
        uint8_t* next_out = buffer;
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
        // Bytes produced this round are the buffer size minus the space the decoder left unused.
        output.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(decoder);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return make_error("corrupt embedded asset");
    return output;
}

std::string absolute(std::string_view path)
{
    // Example: "about" becomes "/about", while "/about" is kept as it is.
    return path.starts_with('/') ? std::string(path) : "/" + std::string(path);
}

void on_shell_request(WebKitURISchemeRequest* request, gpointer data) noexcept
{
    // data is the ConfigRecord given at registration; it is not owned here, so that record must
    // outlive the web context.
    const auto* config = static_cast<const ConfigRecord*>(data);
    auto page = serve_shell_path(*config, webkit_uri_scheme_request_get_path(request));
    if (!page) {
        g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, page.error().message.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        return;
    }
    // g_bytes_new copies the page, so the stream does not depend on the local string once the
    // handler returns.
    g_autoptr(GBytes) body = g_bytes_new(page->data(), page->size());
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, gint64(page->size()));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, "text/html");
    // Also as a header, so that the page's own fetches see the media type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "text/html");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

} // namespace

Result<std::string> serve_shell_path(const ConfigRecord& config, std::string_view path)
{
    // Example: "/settings" tries "/settings", "/settings.html", "/settings/index.html", then
    // "/index.html"; an empty or "/" path starts from "/index.html".
    std::string requested = path.empty() || path == "/" ? "index.html" : std::string(path);
    std::string base = absolute(requested);
    for (const std::string& candidate : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
        // The first candidate present decides the result: if its decompression fails, the
        // remaining candidates are not tried.
        if (auto compressed = config.asset(candidate))
            return decompress(*compressed);
    }
    return make_error("asset not found: " + requested);
}

void register_shell_scheme(WebKitWebContext* context, const ConfigRecord& config)
{
    std::string scheme(kShellScheme);
    // No destroy function is passed, so nothing frees or copies the record; the const_cast only
    // fits the gpointer parameter.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_shell_request,
        const_cast<ConfigRecord*>(&config), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace vesko::core
