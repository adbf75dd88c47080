#pragma once

// The count badge on the application's launcher entry, drawn by a
// Unity-compatible launcher through libunity. The library is loaded at the
// first request, not at start-up, and only once: when it is missing or
// incomplete, badges stay unsupported for the rest of the run. The launcher
// entry is obtained once, at the first request that finds a launcher running.
//
// Main thread only (libunity's rule), so the one-time loading needs no lock.

#include "platform/Libunity.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vesko::notify {

class LauncherBadge {
public:
    // Shows `count` on the entry of `desktop_id` ("Vesko.desktop").
    void show(const std::string& desktop_id, std::int64_t count);
    void remove(const std::string& desktop_id);

private:
    void apply(const std::string& desktop_id, std::int64_t count, bool visible);

    bool m_load_attempted = false;
    std::unique_ptr<platform::Libunity> m_unity;
    platform::Libunity::LauncherEntry* m_entry = nullptr;
};

} // namespace vesko::notify
