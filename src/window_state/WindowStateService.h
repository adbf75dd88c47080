#pragma once

// The window-state service: loads the state file when the application starts,
// brings every new window into line with the record of its label, keeps the
// records current while windows move, resize and close, and writes every
// record back when the application exits. Its page commands save all records,
// restore one window and name the state file.
//
// GTK reports a window's geometry asynchronously: the configure events that a
// restore causes arrive after the restore has returned and released its
// guard. So a restored window also counts as settling until the window system
// has answered the restore (the window has been mapped, or, for a window that
// was on screen already, has reported its next configure or state change) and
// the events that came with that answer have been dispatched. Moves and
// resizes of a settling window are the restore's own and are not recorded.

#include "core/Service.h"
#include "window_state/WindowStateStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesko::core {
class Window;
}

namespace vesko::window_state {

class Settling;

class WindowStateService : public core::Service {
public:
    explicit WindowStateService(Settings settings = {});
    ~WindowStateService() override;

    [[nodiscard]] Result<void> init(core::AppHandle app, const nlohmann::json& settings) override;
    void on_window_created(core::AppHandle app, core::Window& window) override;
    void on_window_event(core::AppHandle app, core::Window& window, const core::WindowEvent& event) override;
    void on_exit(core::AppHandle app) override;
    const core::CommandTable& commands() const override { return m_commands; }

    // Captures every open window into its record and writes the whole table.
    // Main thread.
    [[nodiscard]] Result<void> save_all(core::AppHandle app, RecordFlags flags);
    // Applies the window's saved record, or records the window as it is when
    // it has none. Main thread.
    [[nodiscard]] Result<void> restore(core::Window& window, RecordFlags flags);

    // The table shared with the handlers; null before init.
    std::shared_ptr<WindowStateStore> store() const { return m_store; }
    // Whether the window's moves and resizes are still a restore's own.
    bool settling(std::string_view label) const;
    // Where the table is read from and written to, when the configuration
    // directory can be resolved.
    std::optional<std::filesystem::path> state_file() const;

private:
    bool restore_in_progress(const std::string& label) const;
    // The optional "flags" argument, or the active flags; 64 and above fail.
    [[nodiscard]] Result<RecordFlags> read_flags(const core::Invocation& call) const;
    void run_command_on_main(core::AppHandle app, core::Invocation& call,
        std::function<Result<void>(core::AppHandle)> work);

    Settings m_settings;
    std::string m_identifier;
    std::shared_ptr<WindowStateStore> m_store;
    std::shared_ptr<Settling> m_settling;
    core::CommandTable m_commands;
};

} // namespace vesko::window_state
