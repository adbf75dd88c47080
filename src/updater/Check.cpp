#include "updater/Check.h"

#include "core/BoundedJson.h"
#include "updater/Endpoint.h"
#include "updater/Manifest.h"

#include <system_error>

namespace vesko::updater {

namespace {

// The executable of this process. Asked for on every check, even when an
// AppImage path is known, so that a process whose file the system cannot name
// learns it before it downloads anything.
Result<std::filesystem::path> running_executable()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return make_error(error.message());
    return path;
}

// One endpoint's answer: a manifest to read, "no update" (204), a status
// outside 200..299, or a failure to remember.
struct EndpointAnswer {
    enum class Kind { Json, NoUpdate, BadStatus } kind = Kind::BadStatus;
    nlohmann::ordered_json value;  // members in the endpoint's order, for the page
};

Result<EndpointAnswer> ask_endpoint(const std::string& url, const HeaderList& headers, const HttpOptions& options)
{
    // The manifest is outside input: it is bounded while it arrives, before
    // anything parses it.
    std::string body;
    long status = 0;
    HttpHandlers handlers {
        [&](const HttpHead& head) {
            status = head.status;
            return status >= 200 && status <= 299 && status != 204;
        },
        [&](std::span<const std::uint8_t> chunk) -> Result<void> {
            if (chunk.size() > kManifestLimits.max_bytes - body.size())
                return make_error(core::too_large_error("the update manifest", kManifestLimits));
            body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return {};
        },
    };
    auto head = http_get(url, headers, options, handlers);
    if (!head)
        return make_error(head.error().message);
    if (status == 204)
        return EndpointAnswer {EndpointAnswer::Kind::NoUpdate, {}};
    if (status < 200 || status > 299)
        return EndpointAnswer {EndpointAnswer::Kind::BadStatus, {}};
    auto value = core::parse_bounded_json<nlohmann::ordered_json>(body, "the update manifest", kManifestLimits);
    if (!value)
        return make_error(value.error().message);
    return EndpointAnswer {EndpointAnswer::Kind::Json, std::move(*value)};
}

bool update_due(const Version& current, const Version& release, bool allow_downgrades)
{
    if (allow_downgrades)
        return release != current;
    return compare_versions(release, current) == std::strong_ordering::greater;
}

} // namespace

HttpOptions http_options(const UpdaterSettings& settings, std::optional<std::chrono::milliseconds> timeout,
    const std::optional<std::string>& proxy)
{
    HttpOptions options;
    options.user_agent = "vesko-desktop-updater/1.0";
    options.accept_invalid_certs = settings.accept_invalid_certs;
    options.accept_invalid_hostnames = settings.accept_invalid_hostnames;
    options.timeout = timeout;
    options.proxy = proxy;
    return options;
}

Result<std::optional<PendingUpdate>> check_for_update(const UpdaterSettings& settings, const BuildInfo& build,
    const CheckRequest& request)
{
    if (settings.endpoints.empty())
        return make_error(std::string(kNoEndpoints));
    const std::string target = request.target.value_or(std::string(kTargetOs));
    auto executable = running_executable();
    if (!executable)
        return make_error(executable.error().message);

    HeaderList headers = request.headers;
    if (!has_header(headers, "Accept"))
        append_header(headers, "Accept", "application/json");
    const Placeholders values {encode_version(build.current_version), target, std::string(kTargetArch),
        std::string(core::installer_name(build.kind))};
    const HttpOptions options = http_options(settings, request.timeout, request.proxy);

    // Every endpoint is asked in turn until one answers with JSON; a transport
    // or JSON failure is remembered, a bad status is not, and 204 ends the
    // check with no update at once.
    std::optional<Error> last_error;
    std::optional<nlohmann::ordered_json> manifest_value;
    for (const std::string& endpoint : settings.endpoints) {
        auto url = expand_endpoint(endpoint, values);
        if (!url)
            return make_error(url.error().message);
        auto answer = ask_endpoint(*url, headers, options);
        if (!answer) {
            last_error = answer.error();
            continue;
        }
        if (answer->kind == EndpointAnswer::Kind::NoUpdate)
            return std::optional<PendingUpdate> {};
        if (answer->kind == EndpointAnswer::Kind::BadStatus)
            continue;
        last_error.reset();
        manifest_value = std::move(answer->value);
        break;
    }
    if (last_error)
        return make_error(last_error->message);
    if (!manifest_value)
        return make_error(std::string(kNoValidRelease));

    auto manifest = read_manifest(*manifest_value);
    if (!manifest)
        return make_error(manifest.error().message);
    const bool due = update_due(build.current_version, manifest->version, request.allow_downgrades);
    // The package is looked up even when no update is due, so that a manifest
    // without this platform is reported whatever its version.
    auto release = locate_release(*manifest, platform_keys(request.target, build.kind), request.target.has_value());
    if (!release)
        return make_error(release.error().message);
    if (!due)
        return std::optional<PendingUpdate> {};

    PendingUpdate update;
    update.current_version = build.current_version;
    update.version = manifest->version;
    update.date = manifest->pub_date;
    update.notes = manifest->notes;
    update.target = target;
    update.download_url = release->url;
    update.signature = release->signature;
    update.raw_manifest = std::move(manifest->raw);
    update.headers = request.headers;
    update.timeout = request.timeout;
    update.proxy = request.proxy;
    update.file_to_replace = build.appimage.value_or(*executable);
    return std::optional<PendingUpdate>(std::move(update));
}

Result<nlohmann::ordered_json> describe_update(const PendingUpdate& update)
{
    nlohmann::ordered_json date = nullptr;
    if (update.date) {
        auto text = format_rfc3339(*update.date);
        if (!text)
            return make_error(std::string(kFailedToFormatDate));
        date = *text;
    }
    nlohmann::ordered_json description = nlohmann::ordered_json::object();
    description["rid"] = nullptr;
    description["currentVersion"] = to_string(update.current_version);
    description["version"] = to_string(update.version);
    description["date"] = std::move(date);
    description["body"] = update.notes ? nlohmann::ordered_json(*update.notes) : nlohmann::ordered_json(nullptr);
    description["rawJson"] = update.raw_manifest;
    return description;
}

} // namespace vesko::updater
