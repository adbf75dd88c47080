#pragma once

// The menu model and the program's two menus: the seven-submenu menu bar and
// the three-entry tray menu, as data. Also the Linux reading of the tree:
// which standard roles show an entry there and with which label. No GTK here;
// MenuBar renders the result into each window.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesko::menu {

enum class Role {
    About, Services, Hide, HideOthers, ShowAll, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll,
    Minimize, Maximize, Fullscreen, CloseWindow,
};

struct AboutMetadata {
    std::string name;
    std::string version;
    std::string copyright;
    std::string website;
    std::string website_label;
};

// Activating it hands `id` to the dispatcher.
struct ActionItem {
    std::string id;
    std::string label;
    bool enabled = true;
    std::optional<std::string> accelerator;
};

// Behaves as the desktop's role; never reaches the dispatcher.
struct StandardItem {
    Role role;
    std::optional<std::string> label;
    std::optional<AboutMetadata> about;
};

struct Separator { };

using MenuEntry = std::variant<ActionItem, StandardItem, Separator>;

struct Submenu {
    std::string title;
    bool enabled = true;
    std::vector<MenuEntry> children;
};

struct MenuBarModel {
    std::vector<Submenu> submenus;
};

struct Destination {
    std::string_view path;
    std::string_view label;
    std::string_view accelerator;
};

// The nine workspace sections of the Go menu, in order.
extern const std::vector<Destination> kDestinations;

// Builds the whole menu bar; `service_origin` is the fixed origin behind the
// about box's website and the Help addresses.
MenuBarModel build_application_menu(std::string_view version, std::string_view service_origin);

// "Open Vesko", "Quick find…", "Quit Vesko".
std::vector<ActionItem> build_tray_menu();

// What one entry looks like on Linux.
struct LinuxEntry {
    enum class Kind { Action, Standard, Separator } kind;
    // The shown label; for standard items with "&" before the mnemonic letter.
    std::string label;
    std::string id;                       // action items
    std::optional<Role> role;             // standard items
    std::optional<std::string> accelerator;  // action items: the text; Cut..Select All: "Ctrl+X" etc.
    bool operator==(const LinuxEntry&) const = default;
};

// The entries a submenu shows on Linux: every action item and separator,
// About with its label, Cut/Copy/Paste/Select All with the desktop's label and
// Control shortcut; the other roles show nothing.
std::vector<LinuxEntry> linux_entries(const Submenu& submenu);

} // namespace vesko::menu
