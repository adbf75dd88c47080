#pragma once

// A registered component of the application. It has a namespace (the prefix of
// its page commands), an init hook that receives its settings, hooks for the
// main loop's window and exit events, a command table and, optionally, a
// script that the bridge puts into every page. The application calls the hooks
// of all services in registration order.

#include "core/Command.h"
#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vesko::core {

class AppHandle;
class Window;
struct WindowEvent;

class Service {
public:
    explicit Service(std::string service_namespace) : m_namespace(std::move(service_namespace)) { }
    virtual ~Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    const std::string& service_namespace() const { return m_namespace; }

    // Runs once during start-up, after the GUI toolkit is up. An error makes
    // start-up fail.
    [[nodiscard]] virtual Result<void> init(AppHandle app, const nlohmann::json& settings);
    // A shell window was built; it is not shown yet.
    virtual void on_window_created(AppHandle app, Window& window);
    virtual void on_window_event(AppHandle app, Window& window, const WindowEvent& event);
    // The main loop has ended; windows still exist.
    virtual void on_exit(AppHandle app);

    virtual const CommandTable& commands() const;
    // Script put into every page after the bridge's own, or empty.
    virtual std::string_view page_script() const { return {}; }

private:
    std::string m_namespace;
};

} // namespace vesko::core
