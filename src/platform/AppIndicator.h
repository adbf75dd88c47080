#pragma once

// The application-indicator library (Ayatana's or the older Canonical one),
// loaded at run time. This class is the only code that calls it: it resolves
// the handful of functions the tray needs once and wraps one indicator.

#include "core/Result.h"

#include <gtk/gtk.h>

#include <memory>
#include <span>
#include <string>

namespace vesko::platform {

// The sonames tried, in order; the first that loads is used.
inline constexpr const char* kIndicatorLibraries[] {
    "libayatana-appindicator3.so.1",
    "libappindicator3.so.1",
    "libayatana-appindicator3.so",
    "libappindicator3.so",
};

inline constexpr const char* kIndicatorLoadFailure =
    "Failed to load ayatana-appindicator3 or appindicator3 dynamic library";

class IndicatorLibrary {
public:
    // Loads the first of `names` that loads. The error is the failure message
    // followed by each load error on a line of its own.
    [[nodiscard]] static Result<std::shared_ptr<IndicatorLibrary>> load(std::span<const char* const> names);
    ~IndicatorLibrary();
    IndicatorLibrary(const IndicatorLibrary&) = delete;
    IndicatorLibrary& operator=(const IndicatorLibrary&) = delete;

    const std::string& name() const { return m_name; }

    struct Functions;

private:
    IndicatorLibrary() = default;
    void* m_handle = nullptr;
    std::string m_name;
    std::unique_ptr<Functions> m_functions;
    friend class Indicator;
};

// One status-notifier item: an icon file in a directory, a menu, active.
class Indicator {
public:
    // `icon_dir` holds `icon_name`.png.
    [[nodiscard]] static Result<std::unique_ptr<Indicator>> create(std::shared_ptr<IndicatorLibrary> library,
        const std::string& id, const std::string& icon_dir, const std::string& icon_name, GtkMenu* menu);
    ~Indicator();
    Indicator(const Indicator&) = delete;
    Indicator& operator=(const Indicator&) = delete;

private:
    Indicator(std::shared_ptr<IndicatorLibrary> library, GObject* object)
        : m_library(std::move(library)), m_object(object)
    {
    }
    std::shared_ptr<IndicatorLibrary> m_library;
    GObject* m_object;
};

} // namespace vesko::platform
