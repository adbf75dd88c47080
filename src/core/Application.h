#pragma once

// The application object: owns the configuration record, the ordered services
// (the framework's core services first, then the program's), the program's
// command table, the set-up step, the window registry, the shared state store
// and the event bus, and runs start-up, the main loop and the exit sequence.
// Everything above core reaches it through an AppHandle.

#include "core/AppHandle.h"
#include "core/Command.h"
#include "core/Config.h"
#include "core/EventBus.h"
#include "core/GObjectPtr.h"
#include "core/Result.h"
#include "core/Service.h"
#include "core/Window.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace vesko::core {

inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kWindowTitle = "Vesko";
inline constexpr Size kWindowSize {1280, 860};      // logical pixels
inline constexpr Size kWindowMinSize {820, 600};    // logical pixels

class Application {
public:
    using SetupStep = std::function<Result<void>(Application&)>;
    using WebViewHook = std::function<void(Window&)>;

    explicit Application(ConfigRecord config, std::vector<std::string> arguments = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    AppHandle handle() { return AppHandle(*this); }
    const ConfigRecord& config() const { return m_config; }
    const std::vector<std::string>& arguments() const { return m_arguments; }

    // Assembly, before start().
    void add_core_service(std::unique_ptr<Service> service);
    void add_service(std::unique_ptr<Service> service);
    void set_program_commands(CommandTable commands) { m_program_commands = std::move(commands); }
    void set_setup(SetupStep setup) { m_setup = std::move(setup); }
    // Runs for every new web view before its first load (scripts, handlers,
    // policies).
    void add_webview_hook(WebViewHook hook) { m_webview_hooks.push_back(std::move(hook)); }
    // Runs once at exit, after the services saw the exit event.
    void add_exit_cleanup(std::function<void()> cleanup) { m_exit_cleanups.push_back(std::move(cleanup)); }

    // The framework's services, then the program's, in registration order.
    std::span<const std::unique_ptr<Service>> services() const { return m_services; }
    Service* service(std::string_view service_namespace) const;
    const CommandTable& program_commands() const { return m_program_commands; }

    // Start-up: GUI toolkit (fatal when no display), service init hooks, set-up
    // step. An error is the caller's to report.
    [[nodiscard]] Result<void> start();
    // Runs the main loop, then the exit sequence; returns the exit status.
    int run();
    // The process entry's whole job: start (fatal on error) and run.
    int run_application();
    void request_exit(int status);
    // Releases what pages and the tray hold; runs once.
    void run_exit_cleanup();

    // Windows.
    [[nodiscard]] Result<Window*> create_window(const std::string& label, const std::string& address);
    Window* window(std::string_view label) const;
    std::vector<Window*> windows() const;
    WebKitWebContext* web_context() const { return m_web_context.get(); }

    EventBus& events() { return m_events; }

    // Shared state store: at most one value of each type.
    template <class T>
    bool manage(std::shared_ptr<T> value)
    {
        std::lock_guard lock(m_state_mutex);
        return m_state.emplace(std::type_index(typeid(T)), std::move(value)).second;
    }
    template <class T>
    std::shared_ptr<T> state() const
    {
        std::lock_guard lock(m_state_mutex);
        auto it = m_state.find(std::type_index(typeid(T)));
        return it == m_state.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    struct WindowSlot;

    void create_web_context();
    void forget_window(GtkWindow* window);
    void dispatch_window_event(Window& window, const WindowEvent& event);

    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer) noexcept;
    static gboolean on_configure_event(GtkWidget*, GdkEvent*, gpointer) noexcept;
    static gboolean on_focus_event(GtkWidget*, GdkEventFocus*, gpointer) noexcept;
    static void on_destroy(GtkWidget*, gpointer) noexcept;
    static gboolean on_end_signal(gpointer) noexcept;
    void remove_end_signals();

    ConfigRecord m_config;
    std::vector<std::string> m_arguments;
    // Core services first: add_core_service inserts after the last of them.
    std::vector<std::unique_ptr<Service>> m_services;
    size_t m_core_service_count = 0;
    CommandTable m_program_commands;
    SetupStep m_setup;
    std::vector<WebViewHook> m_webview_hooks;
    std::vector<std::function<void()>> m_exit_cleanups;
    bool m_cleaned_up = false;

    std::vector<std::unique_ptr<WindowSlot>> m_windows;
    GObjectPtr<WebKitWebContext> m_web_context;
    GMainLoop* m_loop = nullptr;
    std::vector<guint> m_signal_sources;
    int m_exit_status = 0;

    EventBus m_events;
    mutable std::mutex m_state_mutex;
    std::map<std::type_index, std::shared_ptr<void>> m_state;
};

} // namespace vesko::core
