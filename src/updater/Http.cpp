#include "updater/Http.h"

#include "updater/Endpoint.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

namespace vesko::updater {

namespace {

using namespace std::string_view_literals;

// One response's header block is a few hundred bytes from any real server;
// a peer that keeps sending headers is cut off here instead of being stored.
constexpr std::size_t kMaxHeaderBlock = 64 * 1024;
// Release hosts commonly hand downloads on to a CDN, but never through a
// long chain.
constexpr long kMaxRedirects = 10;

constexpr std::string_view kHeadersTooLarge = "the response headers are too large";

void ensure_curl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string_view trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// What the callbacks share with the request that runs them.
struct Transfer {
    CURL* handle = nullptr;
    const HttpHandlers* handlers = nullptr;
    HttpHead head;
    std::size_t header_bytes = 0;
    std::optional<std::string> content_length;
    bool head_reported = false;
    bool body_unwanted = false;
    std::optional<std::string> abort_message;

    // The head is reported once the final response is known: when its body
    // starts, or when the request ends without one. Earlier header blocks
    // belong to redirects and interim answers, whose bodies curl skips.
    bool report_head()
    {
        if (head_reported)
            return !body_unwanted;
        head_reported = true;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head.status);
        head.content_length = content_length;
        if (handlers->on_head && !handlers->on_head(head))
            body_unwanted = true;
        return !body_unwanted;
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) noexcept
    {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new response begins: what came before was not the final one.
            transfer.header_bytes = 0;
            transfer.content_length.reset();
        }
        transfer.header_bytes += line.size();
        if (transfer.header_bytes > kMaxHeaderBlock) {
            transfer.abort_message = std::string(kHeadersTooLarge);
            return 0;
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && !transfer.content_length
            && same_header_name(line.substr(0, colon), "Content-Length"))
            transfer.content_length = std::string(trim(line.substr(colon + 1)));
        return line.size();
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) noexcept
    {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        try {
            if (!transfer.report_head())
                return CURL_WRITEFUNC_ERROR;
            if (transfer.handlers->on_chunk) {
                auto taken = transfer.handlers->on_chunk(
                    std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), length));
                if (!taken) {
                    transfer.abort_message = taken.error().message;
                    return CURL_WRITEFUNC_ERROR;
                }
            }
        } catch (const std::exception& error) {
            // Nothing may unwind through curl; a handler that ran out of
            // memory ends the request with its reason.
            transfer.abort_message = error.what();
            return CURL_WRITEFUNC_ERROR;
        }
        return length;
    }
};

// Header lines as curl takes them. An empty value needs curl's "Name;" form:
// "Name:" would only remove a header curl adds itself.
Result<std::unique_ptr<curl_slist, ListDeleter>> header_list(const HeaderList& headers)
{
    std::unique_ptr<curl_slist, ListDeleter> list;
    for (const auto& [name, value] : headers) {
        // Callers check headers first; this keeps a line break from ever
        // smuggling a second header or request onto the wire.
        const auto breaks = [](std::string_view text) { return text.find_first_of("\r\n\0"sv) != std::string_view::npos; };
        if (name.empty() || breaks(name) || name.find(':') != std::string::npos || name.find(';') != std::string::npos)
            return make_error(std::string(kInvalidHeaderName));
        if (breaks(value))
            return make_error(std::string(kInvalidHeaderValue));
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown)
            return make_error(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        list.release();
        list.reset(grown);
    }
    return list;
}

} // namespace

Result<HttpHead> http_get(const std::string& url, const HeaderList& headers, const HttpOptions& options,
    const HttpHandlers& handlers)
{
    ensure_curl();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return make_error(curl_easy_strerror(CURLE_FAILED_INIT));
    CURL* handle = easy.get();

    auto list = header_list(headers);
    if (!list)
        return make_error(list.error().message);

    Transfer transfer;
    transfer.handle = handle;
    transfer.handlers = &handlers;
    char error_buffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    // Workers run requests side by side; no signal-based time-outs.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    if (!options.user_agent.empty())
        curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list->get());

    // Only web requests: a manifest or a redirect must not be able to point
    // the updater at file://, ftp:// or anything else curl speaks. A request
    // that starts on https stays on https through its redirects, so a
    // redirect cannot strip the transport security the endpoint rule asks
    // for.
    const bool secure = url_scheme(url).value_or("") == "https";
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);

    // The two switches are separate: certificates can be trusted blindly
    // while host names are still checked against them.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, options.accept_invalid_certs ? 0L : 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, options.accept_invalid_hostnames ? 0L : 2L);

    if (options.timeout)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1,
            std::min<std::int64_t>(options.timeout->count(), std::numeric_limits<long>::max()))));
    // Below one byte a second for the whole stall window counts as stalled;
    // a slow but moving download goes on however long it takes.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<std::int64_t>(1, options.stall_limit.count())));
    if (options.proxy) {
        curl_easy_setopt(handle, CURLOPT_PROXY, options.proxy->c_str());
        // The page's proxy carries every request; no_proxy in the
        // environment must not route around it.
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    }

    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(handle);
    if (transfer.body_unwanted)
        return transfer.head;
    if (transfer.abort_message)
        return make_error(*transfer.abort_message);
    if (code != CURLE_OK)
        return make_error(error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code)));
    try {
        transfer.report_head();
    } catch (const std::exception& error) {
        return make_error(error.what());
    }
    return transfer.head;
}

std::string status_text(long status)
{
    struct Reason {
        long code;
        std::string_view phrase;
    };
    static constexpr Reason kReasons[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {103, "Early Hints"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    const auto found = std::ranges::find(kReasons, status, &Reason::code);
    const std::string_view phrase = found != std::end(kReasons) ? found->phrase : "<unknown status code>";
    return std::to_string(status) + " " + std::string(phrase);
}

} // namespace vesko::updater
