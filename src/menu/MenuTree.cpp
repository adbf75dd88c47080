/*
 * Builds the menus as plain data: the menu bar's seven submenus and the tray's three actions, each
 * action carrying the identifier the dispatcher receives. Identifiers such as 'go:' plus a path or
 * 'url:' plus an address are assembled here from kDestinations and the service origin.
 * linux_entries then reads one submenu for Linux, keeping actions and separators, About, and the
 * four editing roles with their Control shortcuts.
 */
#include "menu/MenuTree.h"

namespace vesko::menu {

// Each row becomes a 'go:' action in the Go menu in table order, so a row's position fixes where
// it appears.
const std::vector<Destination> kDestinations {
    {"/dashboard", "Today", "Cmd+1"},
    {"/dashboard/messages", "Messages", "Cmd+2"},
    {"/dashboard/calendar", "Calendar", "Cmd+3"},
    {"/dashboard/work", "Work", "Cmd+4"},
    {"/dashboard/ideas", "Ideas", "Cmd+5"},
    {"/dashboard/pages", "Pages", "Cmd+6"},
    {"/dashboard/customers", "Customers", "Cmd+7"},
    {"/dashboard/brief", "Weekly brief", "Cmd+8"},
    {"/dashboard/notifications", "Notifications", "Cmd+9"},
};

namespace {

MenuEntry action(std::string id, std::string label, std::optional<std::string> accelerator = std::nullopt)
{
    // Every action built through this helper starts enabled.
    return ActionItem {std::move(id), std::move(label), true, std::move(accelerator)};
}

MenuEntry standard(Role role, std::optional<std::string> label = std::nullopt)
{
    return StandardItem {role, std::move(label), std::nullopt};
}

std::string host_of(std::string_view origin)
{
    size_t start = origin.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    std::string_view host = origin.substr(start);
    return std::string(host.substr(0, host.find_first_of(":/")));
}

} // namespace

MenuBarModel build_application_menu(std::string_view version, std::string_view service_origin)
{
    std::string origin(service_origin);
    // The about box links to the full origin but labels the link with the bare host.
    AboutMetadata about {"Vesko", std::string(version), "© 2026 Vesko", origin, host_of(origin)};

    // Children first, then the submenu, then the bar.
    std::vector<MenuEntry> app_children {
        StandardItem {Role::About, "About Vesko", about},
        Separator {},
        action("go:/dashboard/settings", "Settings…", "Cmd+,"),
        action("check-updates", "Check for Updates…"),
        Separator {},
        standard(Role::Services),
        Separator {},
        standard(Role::Hide),
        standard(Role::HideOthers),
        standard(Role::ShowAll),
        Separator {},
        standard(Role::Quit),
    };
    // The children are moved into the submenu, so app_children is left empty and must not be
    // reused.
    Submenu app_menu {"Vesko", true, std::move(app_children)};

    Submenu file_menu {"File", true, {
        action("palette", "New…", "Cmd+N"),
        action("new-window", "New Window", "Cmd+Shift+N"),
        action("go:/dashboard/search", "Search…", "Cmd+F"),
        Separator {},
        action("copy-link", "Copy Link to This Page", "Cmd+Shift+C"),
        action("open-in-browser", "Open in Browser", "Cmd+Shift+O"),
        Separator {},
        standard(Role::CloseWindow, "Close Window"),
    }};

    Submenu edit_menu {"Edit", true, {
        standard(Role::Undo),
        standard(Role::Redo),
        Separator {},
        standard(Role::Cut),
        standard(Role::Copy),
        standard(Role::Paste),
        standard(Role::SelectAll),
    }};

    Submenu view_menu {"View", true, {
        action("reload", "Reload", "Cmd+R"),
        action("reload:hard", "Reload Ignoring Cache", "Cmd+Shift+R"),
        action("devtools", "Developer Tools", "Cmd+Alt+I"),
        Separator {},
        action("zoom:in", "Zoom In", "Cmd+Plus"),
        action("zoom:out", "Zoom Out", "Cmd+-"),
        action("zoom:reset", "Actual Size", "Cmd+0"),
        Separator {},
        standard(Role::Fullscreen),
    }};

    std::vector<MenuEntry> go_children;
    for (const Destination& d : kDestinations)
        go_children.push_back(action("go:" + std::string(d.path), std::string(d.label), std::string(d.accelerator)));
    go_children.push_back(Separator {});
    go_children.push_back(action("history:back", "Back", "Cmd+["));
    go_children.push_back(action("history:forward", "Forward", "Cmd+]"));
    go_children.push_back(Separator {});
    // Quick Find shares the 'palette' id with File's 'New…' entry, so both run the same action.
    go_children.push_back(action("palette", "Quick Find…", "Cmd+K"));
    Submenu go_menu {"Go", true, std::move(go_children)};

    Submenu window_menu {"Window", true, {
        standard(Role::Minimize),
        standard(Role::Maximize),
        Separator {},
        action("open", "Vesko"),
    }};

    // The Help addresses hold the fixed origin, not the overridable address.
    Submenu help_menu {"Help", true, {
        action("url:" + origin + "/developers", "Developer Guide"),
        action("url:" + origin + "/support", "Support"),
    }};

    return MenuBarModel {{std::move(app_menu), std::move(file_menu), std::move(edit_menu), std::move(view_menu),
        std::move(go_menu), std::move(window_menu), std::move(help_menu)}};
}

std::vector<ActionItem> build_tray_menu()
{
    // Tray entries are ActionItems as well, so each reaches the same dispatcher as the menu bar's.
    return {
        {"open", "Open Vesko", true, std::nullopt},
        {"palette", "Quick find…", true, "Cmd+Shift+A"},
        {"quit", "Quit Vesko", true, "Cmd+Q"},
    };
}

namespace {

struct EditingRole {
    Role role;
    const char* label;
    const char* accelerator;
};

// The '&' marks the mnemonic letter; MenuBar converts it into GTK's underscore form.
constexpr EditingRole kEditingRoles[] {
    {Role::Cut, "Cu&t", "Ctrl+X"},
    {Role::Copy, "&Copy", "Ctrl+C"},
    {Role::Paste, "&Paste", "Ctrl+V"},
    {Role::SelectAll, "Select &All", "Ctrl+A"},
};

} // namespace

std::vector<LinuxEntry> linux_entries(const Submenu& submenu)
{
    using Kind = LinuxEntry::Kind;
    std::vector<LinuxEntry> shown;
    for (const MenuEntry& entry : submenu.children) {
        if (const auto* a = std::get_if<ActionItem>(&entry)) {
            // Action entries keep their id and accelerator text, and their role stays empty.
            shown.push_back({Kind::Action, a->label, a->id, std::nullopt, a->accelerator});
        } else if (std::holds_alternative<Separator>(entry)) {
            shown.push_back({Kind::Separator, "", "", std::nullopt, std::nullopt});
        } else {
            const auto& s = std::get<StandardItem>(entry);
            // About is handled before the table because it carries its own label, falling back to
            // 'About' when the model gives none.
            if (s.role == Role::About) {
                shown.push_back({Kind::Standard, s.label.value_or("About"), "", s.role, std::nullopt});
                continue;
            }
            // A role without a row adds nothing; example: the Edit submenu yields a separator
            // followed by Cut, Copy, Paste and Select All, since Undo and Redo find no row.
            for (const EditingRole& e : kEditingRoles)
                if (e.role == s.role)
                    shown.push_back({Kind::Standard, e.label, "", s.role, std::string(e.accelerator)});
        }
    }
    return shown;
}

} // namespace vesko::menu
