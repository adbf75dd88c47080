#pragma once

// The window operations that menus, the tray, shortcuts, deep links and second
// launches share: bring `main` forward (or re-create it) and open one more
// window on the service address.

#include "core/AppHandle.h"
#include "core/NavigateScript.h"

#include <string>
#include <string_view>
#include <vector>

namespace vesko::core {

class Window;

// Shows, un-minimises and focuses `main`, or creates it on the service address.
void show_main_window(AppHandle app);

// Opens a window on the service address under the next free label.
void new_window(AppHandle app);

// "w" + (count + 1), or the first higher number whose label is free, so that a
// new window never collides with one still open.
std::string next_window_label(const std::vector<std::string>& labels_in_use);

// Runs `script` in the page of `window`; the result and any error are dropped.
void run_script(Window& window, std::string_view script);

} // namespace vesko::core
