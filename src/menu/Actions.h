#pragma once

// What the menus, the tray and the global shortcuts do. Everything acts on the
// window labelled `main`, whichever window has the focus, and drops every
// failure: a user action never reports an error. Main thread only.

#include "core/AppHandle.h"

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace vesko::menu {

// Performs the action named by a menu identifier; unknown identifiers do
// nothing.
void dispatch(core::AppHandle app, std::string_view id);

// Makes activating `item` (a menu-bar or tray entry) dispatch `id`.
void connect_action(GtkWidget* item, core::AppHandle app, std::string id);

// Shows `main` and sends its page the key press that opens the quick-find
// palette, then announces "vesko://palette" to every listener.
void palette_action(core::AppHandle app);

// Hides `main` when it is visible and focused, brings it forward otherwise.
void toggle_main_window(core::AppHandle app);

} // namespace vesko::menu
