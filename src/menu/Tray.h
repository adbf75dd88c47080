#pragma once

// The tray icon: an application indicator whose menu opens the main window,
// runs the quick-find palette or quits. The application owns it until exit,
// when it leaves the status area and its icon file is removed.

#include "core/Result.h"
#include "core/AppHandle.h"
#include "platform/AppIndicator.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

namespace vesko::core {
class Application;
}

namespace vesko::menu {

inline constexpr const char* kTrayId = "main";

class TrayIcon {
public:
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    GtkMenu* menu() const { return m_menu; }
    const std::filesystem::path& icon_file() const { return m_icon_file; }
    // Takes the icon out of the status area and deletes its file; idempotent.
    void remove();

private:
    TrayIcon() = default;
    friend Result<void> build_tray_icon(core::Application& app,
        std::shared_ptr<platform::IndicatorLibrary> library);

    GtkMenu* m_menu = nullptr;
    std::filesystem::path m_icon_file;
    std::unique_ptr<platform::Indicator> m_indicator;
};

// The tray menu, every entry routed to the dispatcher. Shortcut texts are not
// shown there: accelerators belong to the window menu bars.
GtkMenu* render_tray_menu(core::AppHandle app);

// Loads the indicator library (fatal when none loads) and builds the icon.
Result<void> build_tray_icon(core::Application& app);
// The same with a library already loaded.
Result<void> build_tray_icon(core::Application& app, std::shared_ptr<platform::IndicatorLibrary> library);

} // namespace vesko::menu
