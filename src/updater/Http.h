#pragma once

// The updater's HTTP client: one libcurl easy handle per request, run on the
// calling (worker) thread. Certificate and host-name checks can be switched
// off separately, the time limit covers the whole request, and a proxy, when
// given, carries every scheme.

#include "core/Result.h"
#include "updater/HeaderList.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vesko::updater {

struct HttpOptions {
    std::string user_agent;
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    // A request that receives nothing for this long ends, time limit or
    // not: a silent server must not hold a worker for good.
    std::chrono::seconds stall_limit {60};
};

struct HttpHead {
    long status = 0;
    // The Content-Length header as it came, when there was one.
    std::optional<std::string> content_length;
};

struct HttpHandlers {
    // The status line and headers arrived. False: the body is not wanted, and
    // the request ends there successfully.
    std::function<bool(const HttpHead&)> on_head;
    // One piece of the body as received; an error ends the request with it.
    std::function<Result<void>(std::span<const std::uint8_t>)> on_chunk;
};

// Sends GET with `headers` and streams the answer through `handlers`. The
// error is the HTTP client's message (connection, TLS, time limit, a body cut
// short) or the one a handler returned.
[[nodiscard]] Result<HttpHead> http_get(const std::string& url, const HeaderList& headers, const HttpOptions& options,
    const HttpHandlers& handlers);

// "404 Not Found": the code and its standard reason phrase.
std::string status_text(long status);

} // namespace vesko::updater
