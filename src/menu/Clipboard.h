#pragma once

// The clipboard service: the desktop clipboard as plain text. It has no page
// commands; the menu's copy-link action is its one caller.

#include "core/Service.h"

#include <string_view>

namespace vesko::menu {

class ClipboardService : public core::Service {
public:
    ClipboardService() : core::Service("clipboard-manager") { }
    // Main thread only.
    void write_text(std::string_view text);
};

} // namespace vesko::menu
