#pragma once

// Whether a toplevel holds the keyboard focus, as the window system sees it.
// GTK's own flag drops during any keyboard grab (a grab-mode focus-out), also
// while our global shortcut's grab is active, which would make "is it
// focused?" always false at the moment a shortcut asks.

#include <gtk/gtk.h>

#include <optional>

namespace vesko::platform {

// Nothing when the question cannot be answered (the window has no native
// window). Main thread only.
std::optional<bool> has_input_focus(GtkWindow* window);

} // namespace vesko::platform
