/*
 * Downloads a release package into memory and returns it only after its signature checks out. The
 * check's headers come first with the page's appended, and the page's timeout replaces the
 * check's. The head handler accepts only a 2xx status and a length within kMaxPackageBytes. The
 * chunk handler enforces the same bound while appending and sends Started once, then Progress for
 * each chunk. Finished is sent after the transfer, before verification.
 */
#include "updater/Download.h"

#include "updater/Minisign.h"

#include <charconv>

namespace vesko::updater {

namespace {

std::string message(std::string_view event, std::optional<nlohmann::ordered_json> data = std::nullopt)
{
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    value["event"] = event;
    if (data)
        value["data"] = std::move(*data);
    return value.dump();
}

std::string too_large()
{
    return "the update package is larger than " + std::to_string(kMaxPackageBytes) + " bytes";
}

} // namespace

// Any byte outside visible ASCII fails, so a sign or space is refused; from_chars must consume all
// the text, so "12a" fails, as does a value above 64 bits.
std::optional<std::uint64_t> read_content_length(const std::optional<std::string>& header)
{
    if (!header || header->empty())
        return std::nullopt;
    for (char c : *header)
        if (c < 0x21 || c > 0x7e)
            return std::nullopt;
    std::uint64_t value = 0;
    const char* end = header->data() + header->size();
    auto [rest, error] = std::from_chars(header->data(), end, value);
    if (error != std::errc() || rest != end)
        return std::nullopt;
    return value;
}

Result<core::Bytes> download_release(const PendingUpdate& update, const DownloadRequest& request,
    const UpdaterSettings& settings, const ProgressSink& progress)
{
    HeaderList headers = update.headers;
    for (const auto& [name, value] : request.headers)
        append_header(headers, name, value);
    // An Accept from the check or the page wins; the octet-stream default is only a fallback.
    if (!has_header(headers, "Accept"))
        append_header(headers, "Accept", "application/octet-stream");
    const HttpOptions options = http_options(settings, request.timeout ? request.timeout : update.timeout, update.proxy);

    core::Bytes package;
    long status = 0;
    std::optional<std::uint64_t> content_length;
    bool started = false;
    HttpHandlers handlers {
        [&](const HttpHead& head) {
            status = head.status;
            content_length = read_content_length(head.content_length);
            // Returning false makes http_get return the head without an error, so the status and
            // length checks below produce the message.
            return status >= 200 && status <= 299 && (!content_length || *content_length <= kMaxPackageBytes);
        },
        [&](std::span<const std::uint8_t> chunk) -> Result<void> {
            // Subtracting keeps the test free of overflow, since package.size() never passes the
            // bound.
            if (chunk.size() > kMaxPackageBytes - package.size())
                return make_error(too_large());
            if (!started) {
                started = true;
                // Reserving what the server announced saves the copies of
                // a growing buffer; the bound above was checked first.
                if (content_length)
                    package.reserve(*content_length);
                progress(message("Started",
                    nlohmann::ordered_json {{"contentLength",
                        content_length ? nlohmann::ordered_json(*content_length) : nlohmann::ordered_json()}}));
            }
            progress(message("Progress", nlohmann::ordered_json {{"chunkLength", chunk.size()}}));
            package.insert(package.end(), chunk.begin(), chunk.end());
            return {};
        },
    };
    auto head = http_get(update.download_url, headers, options, handlers);
    if (!head)
        return make_error(head.error().message);
    if (status < 200 || status > 299)
        return make_error("`Download request failed with status: " + status_text(status) + "`");
    if (content_length && *content_length > kMaxPackageBytes)
        return make_error(too_large());
    progress(message("Finished"));

    // The signature is checked over the complete package, after Finished has been reported.
    if (auto verified = verify_release(package, settings.pubkey, update.signature); !verified)
        return make_error(verified.error().message);
    return package;
}

} // namespace vesko::updater
