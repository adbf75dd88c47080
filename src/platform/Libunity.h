#pragma once

// The Unity launcher API of libunity, loaded at run time. This class is the
// only code that calls into the library: it resolves every function once,
// when it is loaded, and keeps the library loaded for the rest of the process
// (libunity registers GObject types, which can never be unloaded).
//
// Main thread only: libunity talks to the session bus from the default main
// context.

#include "core/Result.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vesko::platform {

class Libunity {
public:
    struct Inspector;
    struct LauncherEntry;

    // The sonames tried, in order; the first that loads is used.
    static constexpr const char* kSonames[] = {"libunity.so.4", "libunity.so.6", "libunity.so.9"};

    // Loads the first of `sonames` that loads, resolves all its functions and
    // takes the default inspector. An error says what was missing.
    [[nodiscard]] static Result<std::unique_ptr<Libunity>> load(std::span<const char* const> sonames = kSonames);
    ~Libunity();
    Libunity(const Libunity&) = delete;
    Libunity& operator=(const Libunity&) = delete;

    // Whether a Unity-compatible launcher owns its name on the session bus.
    bool unity_running() const;
    // The library's entry for a desktop file name such as "Vesko.desktop";
    // owned by the library.
    LauncherEntry* launcher_entry(const std::string& desktop_id) const;
    void set_count(LauncherEntry* entry, std::int64_t count) const;
    void set_count_visible(LauncherEntry* entry, bool visible) const;
    void set_progress(LauncherEntry* entry, double progress) const;
    void set_progress_visible(LauncherEntry* entry, bool visible) const;

private:
    struct Functions;

    Libunity(std::unique_ptr<Functions> functions, Inspector* inspector);

    std::unique_ptr<Functions> m_functions;
    Inspector* m_inspector;
};

} // namespace vesko::platform
