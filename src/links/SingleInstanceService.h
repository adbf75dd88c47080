#pragma once

// The single-instance service: only one shell runs per session. At start-up
// it connects to the session bus, exports the "org.SingleInstance.DBus"
// object and asks for a name derived from the application identifier, without
// queueing. The process that gets the name is the running instance and serves
// "ExecuteCallback" until it exits; a later launch finds the name taken,
// hands its arguments and working directory to the running instance, runs
// the exit clean-up and ends with status 0 before any window exists. Without
// a usable bus every launch runs on its own.

#include "core/AppHandle.h"
#include "core/GObjectPtr.h"
#include "core/Result.h"
#include "core/Service.h"
#include "links/ForwardedArguments.h"

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::links {

inline constexpr std::string_view kSingleInstanceInterface = "org.SingleInstance.DBus";
inline constexpr std::string_view kExecuteCallback = "ExecuteCallback";

struct BusIdentity {
    std::string name;  // identifier + ".SingleInstance"
    std::string path;  // "/" + name with "." as "/" and "-" as "_"
};

// The well-known name and object path for an application identifier, or an
// error when either would not be valid on the bus.
[[nodiscard]] Result<BusIdentity> bus_identity(std::string_view identifier);

// `text` as valid UTF-8: invalid bytes become U+FFFD.
std::string lossy_utf8(std::string_view text);

class SingleInstanceService : public core::Service {
public:
    using ForwardedLaunch
        = std::function<void(core::AppHandle app, const std::vector<std::string>& arguments, const std::string& cwd)>;

    explicit SingleInstanceService(ForwardedLaunch on_forwarded_launch);
    ~SingleInstanceService() override;

    [[nodiscard]] Result<void> init(core::AppHandle app, const nlohmann::json& settings) override;
    // Gives the name back.
    void on_exit(core::AppHandle app) override;

    // Whether this process owns the name and serves forwarded launches.
    bool is_running_instance() const { return m_owns_name; }

private:
    void release();
    [[noreturn]] void forward_and_exit(core::AppHandle app, const std::string& bus_address);
    static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
        const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) noexcept;

    ForwardedLaunch m_on_forwarded_launch;
    std::optional<core::AppHandle> m_app;
    BusIdentity m_identity;
    core::GObjectPtr<GDBusConnection> m_connection;
    unsigned m_registration = 0;
    bool m_owns_name = false;
};

} // namespace vesko::links
