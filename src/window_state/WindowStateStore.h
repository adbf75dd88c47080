#pragma once

// What the window-state service shares with its handlers and commands through
// the application's state store: its settings, the record table and the
// restore guard. Created when the state file is loaded.

#include "window_state/WindowRecordTable.h"

#include <string>

namespace vesko::window_state {

struct Settings {
    std::string filename = ".window-state.json";
    RecordFlags flags = kAllFlags;
};

struct WindowStateStore {
    explicit WindowStateStore(Settings s, RecordMap records = {})
        : settings(std::move(s)), table(std::move(records)) { }

    const Settings settings;
    WindowRecordTable table;
    RestoreGuard guard;
};

} // namespace vesko::window_state
