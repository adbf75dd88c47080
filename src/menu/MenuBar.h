#pragma once

// Renders the menu model into GTK: one GtkMenuBar with its own accelerator
// group in each shell window, present and future, every action item routed to
// the dispatcher. The model is built once and never changes.

#include "core/AppHandle.h"
#include "menu/MenuTree.h"

#include <gtk/gtk.h>

#include <memory>

namespace vesko::core {
class Application;
class Window;
} // namespace vesko::core

namespace vesko::menu {

// Builds the application menu and installs it in every window. Set-up step.
void install_application_menu(core::Application& app);

// The menu bar for one window; its accelerators are bound in that window.
GtkWidget* render_menu_bar(core::AppHandle app, core::Window& window, std::shared_ptr<const MenuBarModel> model);

// The GTK key and modifier mask of an accelerator text, or false when it does
// not parse.
bool gtk_accelerator(std::string_view text, guint& key, GdkModifierType& mods);

} // namespace vesko::menu
