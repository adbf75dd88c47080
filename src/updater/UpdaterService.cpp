/*
 * Serves the updater's four commands, checking every argument on the calling thread and doing the
 * network and install work on a worker. init builds one shared Context of settings and build
 * facts, and every command copies that pointer into its worker, so init has to run before any
 * command. check stores a PendingUpdate in the calling page's resource table and returns its id;
 * download takes that id and either installs the bytes at once or stores them as a
 * DownloadedPackage under a new id; install takes both ids and closes the bytes id once it
 * succeeds.
 */
#include "updater/UpdaterService.h"

#include "bridge/Args.h"
#include "bridge/Channel.h"
#include "bridge/Resources.h"
#include "core/Application.h"
#include "core/MainThread.h"
#include "updater/Download.h"
#include "updater/Endpoint.h"
#include "updater/Install.h"

#include <cstdlib>

namespace vesko::updater {

namespace {

// A page may add this many headers to one request; more is not a real need.
constexpr std::size_t kMaxHeaders = 256;

std::string invalid_resource(bridge::ResourceId id)
{
    return "The resource id " + std::to_string(id) + " is invalid.";
}

// An empty APPIMAGE value counts as unset.
std::optional<std::filesystem::path> appimage_from_environment()
{
    const char* value = std::getenv("APPIMAGE");
    if (!value || !*value)
        return std::nullopt;
    return std::filesystem::path(value);
}

// The "headers" argument: [name, value] string pairs, each checked before any
// request could carry it.
enum class Merge { Replace, Append };
// An absent argument returns the given headers unchanged. More than kMaxHeaders pairs are refused
// before any pair is looked at, and one bad pair fails the whole argument, so a partial list is
// never returned.
Result<HeaderList> headers_arg(const core::Invocation& call, Merge merge, HeaderList headers = {})
{
    auto value = bridge::optional_arg<nlohmann::json>(call, "headers");
    if (!value)
        return make_error(value.error().message);
    if (!*value)
        return headers;
    const nlohmann::json& pairs = **value;
    auto shape_error = [&] {
        return make_error(bridge::args_error(call.command, "headers",
            "expected an array of at most " + std::to_string(kMaxHeaders) + " [name, value] string pairs"));
    };
    if (!pairs.is_array() || pairs.size() > kMaxHeaders)
        return shape_error();
    for (const auto& pair : pairs) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return shape_error();
        std::string name = pair[0].get<std::string>();
        std::string text = pair[1].get<std::string>();
        if (auto checked = check_header(name, text); !checked)
            return make_error(checked.error().message);
        if (merge == Merge::Replace)
            set_header(headers, std::move(name), std::move(text));
        else
            append_header(headers, std::move(name), std::move(text));
    }
    return headers;
}

Result<std::optional<std::chrono::milliseconds>> timeout_arg(const core::Invocation& call)
{
    auto value = bridge::optional_arg<std::uint64_t>(call, "timeout");
    if (!value)
        return make_error(value.error().message);
    if (!*value)
        return std::optional<std::chrono::milliseconds> {};
    // Beyond this a limit means nothing, and the count must fit the clock.
    constexpr std::uint64_t kLongest = std::uint64_t(1) << 40;
    // Values over 2^40 ms, about 34.8 years, are clamped rather than refused; an absent timeout
    // stays an empty optional.
    return std::optional<std::chrono::milliseconds>(std::chrono::milliseconds(std::min(**value, kLongest)));
}

Result<CheckRequest> check_request(const core::Invocation& call)
{
    CheckRequest request;
    auto headers = headers_arg(call, Merge::Replace);
    if (!headers)
        return make_error(headers.error().message);
    request.headers = std::move(*headers);
    auto timeout = timeout_arg(call);
    if (!timeout)
        return make_error(timeout.error().message);
    request.timeout = *timeout;
    auto proxy = bridge::optional_arg<std::string>(call, "proxy");
    if (!proxy)
        return make_error(proxy.error().message);
    if (*proxy) {
        // The proxy is only checked to have a scheme url_scheme accepts; it is stored as given.
        if (auto scheme = url_scheme(**proxy); !scheme)
            return make_error(scheme.error().message);
        request.proxy = **proxy;
    }
    auto target = bridge::optional_arg<std::string>(call, "target");
    if (!target)
        return make_error(target.error().message);
    request.target = *target;
    auto downgrades = bridge::optional_arg<bool>(call, "allowDowngrades");
    if (!downgrades)
        return make_error(downgrades.error().message);
    // Downgrades are refused unless the page asks for them.
    request.allow_downgrades = downgrades->value_or(false);
    return request;
}

template <class T>
Result<std::shared_ptr<T>> resource_arg(const core::Invocation& call, const std::shared_ptr<bridge::ResourceTable>& table,
    std::string_view key)
{
    auto id = bridge::arg<std::uint32_t>(call, key);
    if (!id)
        return make_error(id.error().message);
    // A table that is gone and an id that yields no resource of type T both give the same
    // invalid-id message.
    auto resource = table ? table->get_as<T>(*id) : nullptr;
    if (!resource)
        return make_error(invalid_resource(*id));
    return resource;
}

InstallTarget install_target(const UpdaterService::Context& context, const PendingUpdate& update)
{
    return {context.build.kind, update.file_to_replace, temp_locations(update.file_to_replace)};
}

} // namespace

UpdaterService::UpdaterService() : core::Service("updater"), m_appimage(appimage_from_environment())
{
    m_commands = {
        {"check", [this](core::AppHandle app, core::Invocation& call) { check(app, call); }},
        {"download", [this](core::AppHandle app, core::Invocation& call) { download(app, call, false); }},
        {"install", [this](core::AppHandle app, core::Invocation& call) { install(app, call); }},
        {"download_and_install", [this](core::AppHandle app, core::Invocation& call) { download(app, call, true); }},
    };
}

// Settings given here take the place of the entry that init would otherwise read.
UpdaterService::UpdaterService(UpdaterSettings settings) : UpdaterService()
{
    m_given_settings = std::move(settings);
}

Result<void> UpdaterService::init(core::AppHandle app, const nlohmann::json& settings)
{
    auto context = std::make_shared<Context>();
    if (m_given_settings) {
        context->settings = *m_given_settings;
    } else {
        auto read = read_settings(settings);
        if (!read)
            return make_error(read.error().message);
        context->settings = std::move(*read);
    }
    // The program's own version has to parse, since a check compares releases against it.
    auto version = parse_version(app->config().version.text);
    if (!version)
        return make_error("the program's version " + app->config().version.text + " is not valid: "
            + version.error().message);
    context->build = {std::move(*version), app->config().package_kind, m_appimage};
    m_context = std::move(context);
    return {};
}

void UpdaterService::check(core::AppHandle app, core::Invocation& call) const
{
    auto request = check_request(call);
    if (!request)
        return call.reply.error(request.error().message);
    // Everything the worker needs is captured by value, so it does not touch the Invocation after
    // this method returns.
    core::run_on_worker([context = m_context, table = bridge::resources_for(app, call), request = std::move(*request),
                            reply = call.reply] {
        auto found = check_for_update(context->settings, context->build, request);
        if (!found)
            return reply.error(found.error().message);
        // No update found is a success with no value.
        if (!*found)
            return reply.ok();
        // The description is made before the resource is kept, so that a
        // check that fails leaves nothing behind.
        auto description = describe_update(**found);
        if (!description)
            return reply.error(description.error().message);
        // A null table means the page left while the check ran; the update is then not stored.
        if (!table)
            return reply.error("the web view that asked for the check is gone");
        auto rid = table->add(std::make_shared<PendingUpdate>(std::move(**found)));
        if (!rid)
            return reply.error(rid.error().message);
        (*description)["rid"] = *rid;
        // The replace handler swaps invalid UTF-8 in the description for replacement characters
        // instead of throwing.
        reply.ok(core::JsonText {description->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)});
    });
}

void UpdaterService::download(core::AppHandle app, core::Invocation& call, bool and_install) const
{
    auto table = bridge::resources_for(app, call);
    auto update = resource_arg<PendingUpdate>(call, table, "rid");
    if (!update)
        return call.reply.error(update.error().message);
    auto channel = bridge::Channel::from_arg(app, call, "onEvent");
    if (!channel)
        return call.reply.error(channel.error().message);
    DownloadRequest request;
    auto headers = headers_arg(call, Merge::Append);
    if (!headers)
        return call.reply.error(headers.error().message);
    request.headers = std::move(*headers);
    auto timeout = timeout_arg(call);
    if (!timeout)
        return call.reply.error(timeout.error().message);
    request.timeout = *timeout;
    // restartAfterInstall is only type-checked; its value is not used.
    if (and_install) {
        // Accepted for pages written for other systems; nothing here restarts.
        if (auto restart = bridge::optional_arg<bool>(call, "restartAfterInstall"); !restart)
            return call.reply.error(restart.error().message);
    }

    core::run_on_worker([context = m_context, table, update = *update, channel = *channel, request = std::move(request),
                            and_install, reply = call.reply] {
        auto bytes = download_release(*update, request, context->settings,
            [&channel](std::string message) { channel.send(core::JsonText {std::move(message)}); });
        if (!bytes)
            return reply.error(bytes.error().message);
        if (and_install) {
            // With and_install the bytes are never put in the table, so nothing is left to close.
            auto installed = install_package(*bytes, install_target(*context, *update));
            return installed ? reply.ok() : reply.error(installed.error().message);
        }
        auto package = std::make_shared<DownloadedPackage>();
        package->bytes = std::move(*bytes);
        // table is not null here, since resource_arg above fails without one.
        auto rid = table->add(std::move(package));
        if (!rid)
            return reply.error(rid.error().message);
        reply.ok(nlohmann::json(*rid));
    });
}

void UpdaterService::install(core::AppHandle app, core::Invocation& call) const
{
    auto table = bridge::resources_for(app, call);
    auto update = resource_arg<PendingUpdate>(call, table, "updateRid");
    if (!update)
        return call.reply.error(update.error().message);
    // Read on its own for the id to close later; the resource_arg call below reads the same key,
    // so this value is known to be valid once that succeeds.
    auto bytes_rid = bridge::arg<std::uint32_t>(call, "bytesRid");
    auto package = resource_arg<DownloadedPackage>(call, table, "bytesRid");
    if (!package)
        return call.reply.error(package.error().message);
    // Accepted for pages written for other systems; nothing here restarts.
    if (auto restart = bridge::optional_arg<bool>(call, "restartAfterInstall"); !restart)
        return call.reply.error(restart.error().message);
    core::run_on_worker([context = m_context, table, update = *update, package = *package, rid = *bytes_rid,
                            reply = call.reply] {
        auto installed = install_package(package->bytes, install_target(*context, *update));
        if (!installed)
            return reply.error(installed.error().message);
        // Installed bytes are used up; after a failure the page may retry.
        table->close(rid);
        reply.ok();
    });
}

} // namespace vesko::updater
