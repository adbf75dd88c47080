/*
 * Pins down the menu model that build_application_menu and build_tray_menu produce, and the Linux
 * view of it that linux_entries produces. Two helpers flatten a Submenu into one string per child
 * so whole menus compare as ordered string vectors: rows for the platform-neutral model and shown
 * for the Linux entries. The expectations fix titles, labels, identifiers, accelerators and
 * separators, and which standard roles survive on Linux.
 */
#include "menu/MenuTree.h"

#include <gtest/gtest.h>

#include <map>

namespace vesko::menu {
namespace {

constexpr const char* kOrigin = "https://app.vesko.ai";

// Gives each Role a printable name for rows. kRoleNames.at throws for a role that is not listed
// here, so a new Role needs an entry before rows can print it.
const std::map<Role, std::string> kRoleNames {
    {Role::About, "About"}, {Role::Services, "Services"}, {Role::Hide, "Hide"}, {Role::HideOthers, "HideOthers"},
    {Role::ShowAll, "ShowAll"}, {Role::Quit, "Quit"}, {Role::Undo, "Undo"}, {Role::Redo, "Redo"}, {Role::Cut, "Cut"},
    {Role::Copy, "Copy"}, {Role::Paste, "Paste"}, {Role::SelectAll, "SelectAll"}, {Role::Minimize, "Minimize"},
    {Role::Maximize, "Maximize"}, {Role::Fullscreen, "Fullscreen"}, {Role::CloseWindow, "CloseWindow"},
};

// One line per child: "action|label|id|accelerator", "standard:Role|label" or
// "-" for a separator.
std::vector<std::string> rows(const Submenu& submenu)
{
    std::vector<std::string> out;
    for (const MenuEntry& entry : submenu.children) {
        if (const auto* a = std::get_if<ActionItem>(&entry)) {
            // Every action in the application menu is expected to be enabled, so this check runs
            // once per row inside the helper instead of in each test.
            EXPECT_TRUE(a->enabled);
            // An absent accelerator prints as an empty last field, so "check-updates|" means no
            // shortcut. An absent label on a standard item prints the same way.
            out.push_back("action|" + a->label + "|" + a->id + "|" + a->accelerator.value_or(""));
        } else if (const auto* s = std::get_if<StandardItem>(&entry)) {
            out.push_back("standard:" + kRoleNames.at(s->role) + "|" + s->label.value_or(""));
        } else {
            out.push_back("-");
        }
    }
    return out;
}

TEST(MenuTree, SubmenusChildrenLabelsIdentifiersAndAcceleratorsInOrder)
{
    MenuBarModel bar = build_application_menu("1.0.0", kOrigin);
    std::vector<std::string> titles;
    for (const Submenu& s : bar.submenus) {
        titles.push_back(s.title);
        EXPECT_TRUE(s.enabled);
    }
    // Later checks pick submenus by position, so the order of titles is asserted first and
    // fatally.
    ASSERT_EQ(titles, (std::vector<std::string> {"Vesko", "File", "Edit", "View", "Go", "Window", "Help"}));

    // Identifiers follow one scheme across these rows: "go:" plus a path, "url:" plus an address,
    // or a plain command name. Variants add a suffix after a colon, as in "reload:hard" or
    // "zoom:in".
    EXPECT_EQ(rows(bar.submenus[0]), (std::vector<std::string> {
        "standard:About|About Vesko", "-",
        "action|Settings…|go:/dashboard/settings|Cmd+,",
        "action|Check for Updates…|check-updates|", "-",
        "standard:Services|", "-",
        "standard:Hide|", "standard:HideOthers|", "standard:ShowAll|", "-",
        "standard:Quit|"}));
    EXPECT_EQ(rows(bar.submenus[1]), (std::vector<std::string> {
        "action|New…|palette|Cmd+N",
        "action|New Window|new-window|Cmd+Shift+N",
        "action|Search…|go:/dashboard/search|Cmd+F", "-",
        "action|Copy Link to This Page|copy-link|Cmd+Shift+C",
        "action|Open in Browser|open-in-browser|Cmd+Shift+O", "-",
        "standard:CloseWindow|Close Window"}));
    EXPECT_EQ(rows(bar.submenus[2]), (std::vector<std::string> {
        "standard:Undo|", "standard:Redo|", "-", "standard:Cut|", "standard:Copy|", "standard:Paste|",
        "standard:SelectAll|"}));
    EXPECT_EQ(rows(bar.submenus[3]), (std::vector<std::string> {
        "action|Reload|reload|Cmd+R",
        "action|Reload Ignoring Cache|reload:hard|Cmd+Shift+R",
        "action|Developer Tools|devtools|Cmd+Alt+I", "-",
        "action|Zoom In|zoom:in|Cmd+Plus",
        "action|Zoom Out|zoom:out|Cmd+-",
        "action|Actual Size|zoom:reset|Cmd+0", "-",
        "standard:Fullscreen|"}));
    EXPECT_EQ(rows(bar.submenus[4]), (std::vector<std::string> {
        "action|Today|go:/dashboard|Cmd+1",
        "action|Messages|go:/dashboard/messages|Cmd+2",
        "action|Calendar|go:/dashboard/calendar|Cmd+3",
        "action|Work|go:/dashboard/work|Cmd+4",
        "action|Ideas|go:/dashboard/ideas|Cmd+5",
        "action|Pages|go:/dashboard/pages|Cmd+6",
        "action|Customers|go:/dashboard/customers|Cmd+7",
        "action|Weekly brief|go:/dashboard/brief|Cmd+8",
        "action|Notifications|go:/dashboard/notifications|Cmd+9", "-",
        "action|Back|history:back|Cmd+[",
        "action|Forward|history:forward|Cmd+]", "-",
        "action|Quick Find…|palette|Cmd+K"}));
    EXPECT_EQ(rows(bar.submenus[5]), (std::vector<std::string> {
        "standard:Minimize|", "standard:Maximize|", "-", "action|Vesko|open|"}));
    EXPECT_EQ(rows(bar.submenus[6]), (std::vector<std::string> {
        "action|Developer Guide|url:https://app.vesko.ai/developers|",
        "action|Support|url:https://app.vesko.ai/support|"}));
}

TEST(MenuTree, OnlyTheAboutItemCarriesTheAboutMetadata)
{
    // An origin with a port shows that the about website is the origin exactly as given, while its
    // label is only the host, without scheme or port.
    MenuBarModel bar = build_application_menu("1.0.0", "https://example.test:8443");
    int with_metadata = 0;
    for (const Submenu& submenu : bar.submenus)
        for (const MenuEntry& entry : submenu.children)
            if (const auto* s = std::get_if<StandardItem>(&entry); s && s->about) {
                ++with_metadata;
                EXPECT_EQ(s->role, Role::About);
                EXPECT_EQ(s->about->name, "Vesko");
                EXPECT_EQ(s->about->version, "1.0.0");
                EXPECT_FALSE(s->about->copyright.empty());
                EXPECT_EQ(s->about->website, "https://example.test:8443");
                EXPECT_EQ(s->about->website_label, "example.test");
            }
    // Exactly one standard item across all submenus may carry about metadata.
    EXPECT_EQ(with_metadata, 1);
}

TEST(MenuTree, TrayMenuHasItsThreeEntries)
{
    std::vector<std::string> out;
    for (const ActionItem& a : build_tray_menu())
        out.push_back(a.label + "|" + a.id + "|" + a.accelerator.value_or(""));
    EXPECT_EQ(out, (std::vector<std::string> {
        "Open Vesko|open|", "Quick find…|palette|Cmd+Shift+A", "Quit Vesko|quit|Cmd+Q"}));
}

// "label" for actions, "[label ctrl]" for standard items, "-" for separators.
std::vector<std::string> shown(const Submenu& submenu)
{
    std::vector<std::string> out;
    // Standard items are printed with their Linux label and accelerator inside brackets. An empty
    // accelerator therefore leaves a trailing space, as in the About entry.
    for (const LinuxEntry& e : linux_entries(submenu)) {
        switch (e.kind) {
        case LinuxEntry::Kind::Separator: out.push_back("-"); break;
        case LinuxEntry::Kind::Action: out.push_back(e.label); break;
        case LinuxEntry::Kind::Standard: out.push_back("[" + e.label + " " + e.accelerator.value_or("") + "]"); break;
        }
    }
    return out;
}

TEST(MenuTree, LinuxShowsAboutAndTheEditingRolesOnly)
{
    // On Linux the About item and Cut, Copy, Paste and Select All remain. Services, Hide, Hide
    // Others, Show All, Quit, Undo, Redo, Minimize, Maximize, Close Window and Fullscreen are
    // dropped, while every separator stays in place.
    MenuBarModel bar = build_application_menu("1.0.0", kOrigin);
    // Three separators in a row where the mac-only roles were.
    EXPECT_EQ(shown(bar.submenus[0]), (std::vector<std::string> {
        "[About Vesko ]", "-", "Settings…", "Check for Updates…", "-", "-", "-"}));
    // File and View end with a separator, Edit starts with one.
    EXPECT_EQ(shown(bar.submenus[1]).back(), "-");
    // File loses only Close Window, so seven of its eight rows remain and the separator that came
    // before that item is now last.
    EXPECT_EQ(shown(bar.submenus[1]).size(), 7u);
    // The model gives these roles no label or accelerator. Linux supplies both from the role, with
    // an ampersand kept inside the label text and a Ctrl shortcut.
    EXPECT_EQ(shown(bar.submenus[2]), (std::vector<std::string> {
        "-", "[Cu&t Ctrl+X]", "[&Copy Ctrl+C]", "[&Paste Ctrl+V]", "[Select &All Ctrl+A]"}));
    EXPECT_EQ(shown(bar.submenus[3]).back(), "-");
    // View loses only Fullscreen, leaving eight of its nine rows.
    EXPECT_EQ(shown(bar.submenus[3]).size(), 8u);
    EXPECT_EQ(shown(bar.submenus[5]), (std::vector<std::string> {"-", "Vesko"}));
    EXPECT_EQ(shown(bar.submenus[6]), (std::vector<std::string> {"Developer Guide", "Support"}));

    // Action entries keep their identifier and accelerator text.
    auto go = linux_entries(bar.submenus[4]);
    // The Go submenu has no standard items, so all fourteen rows pass through, and the Cmd
    // accelerator text is passed on unchanged.
    ASSERT_EQ(go.size(), 14u);
    EXPECT_EQ(go[13].id, "palette");
    EXPECT_EQ(go[13].accelerator, "Cmd+K");
}

} // namespace
} // namespace vesko::menu
