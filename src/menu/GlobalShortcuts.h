#pragma once

// The global-shortcut service and the program's two shortcuts: Super+Shift+A
// shows or hides the main window, Super+Shift+K opens the quick-find palette.
// The service watches the keyboard on its own thread and calls the program's
// handler there; the handler posts the window work to the main thread.

#include "core/AppHandle.h"
#include "core/Service.h"
#include "platform/KeyGrabber.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace vesko::core {
class Application;
}

namespace vesko::menu {

inline constexpr platform::GrabbedKey kToggleShortcut {platform::kKeySuper | platform::kKeyShift, 'A'};
inline constexpr platform::GrabbedKey kPaletteShortcut {platform::kKeySuper | platform::kKeyShift, 'K'};
// Registered in this order.
inline constexpr std::array<platform::GrabbedKey, 2> kGlobalShortcuts {kToggleShortcut, kPaletteShortcut};

class GlobalShortcutService : public core::Service {
public:
    // Called on the grab thread for every press and release.
    using Handler = std::function<void(core::AppHandle, const platform::GrabbedKey&, platform::KeyState)>;

    explicit GlobalShortcutService(Handler handler);
    ~GlobalShortcutService() override;

    [[nodiscard]] Result<void> init(core::AppHandle app, const nlohmann::json& settings) override;
    void on_exit(core::AppHandle app) override;

    // Grabs the combination system-wide; an error when no X display is
    // reachable or another program holds it.
    [[nodiscard]] Result<void> register_shortcut(const platform::GrabbedKey& shortcut);

private:
    Handler m_handler;
    std::optional<core::AppHandle> m_app;
    std::unique_ptr<platform::KeyGrabber> m_grabber;  // last: its thread stops first
};

// The program's handler: a press of K runs the palette action, any other key
// toggles the main window; releases do nothing. Callable from any thread.
void shortcut_handler(core::AppHandle app, const platform::GrabbedKey& shortcut, platform::KeyState state);

// The set-up step's registration: both shortcuts in order, a refused one is
// skipped.
void register_global_shortcuts(core::Application& app);

} // namespace vesko::menu
