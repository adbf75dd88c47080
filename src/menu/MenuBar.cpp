/*
 * Turns the menu model into GTK widgets for one window: each submenu's Linux entries become
 * separators, action items routed through connect_action, or standard items that open an about
 * dialog or run a web-view editing command. install_application_menu builds the model once,
 * renders a bar into every existing window's menu-bar slot and registers the same step as a hook
 * for later windows. Each bar gets its own accelerator group attached to its window, so a bar's
 * shortcuts fire only in that window.
 */
#include "menu/MenuBar.h"

#include "core/Application.h"
#include "core/Config.h"
#include "menu/Accelerator.h"
#include "menu/Actions.h"

#include <string>

namespace vesko::menu {

namespace {

// Keypad plus zooms in as well; a closure of its own keeps the item's shown
// shortcut on the main key.
gboolean on_extra_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer item) noexcept
{
    // Returning TRUE marks the key press as handled once the item has been activated.
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    return TRUE;
}

GtkWidget* action_item(core::AppHandle app, const ActionItem& action, GtkAccelGroup* accel_group)
{
    // Plain labels: the menu bar's entries carry no mnemonics of their own.
    GtkWidget* item = gtk_menu_item_new_with_label(action.label.c_str());
    gtk_widget_set_sensitive(item, action.enabled);
    connect_action(item, app, action.id);
    guint key = 0;
    GdkModifierType mods {};
    // An accelerator text that does not parse leaves the item clickable but with no shortcut.
    if (action.accelerator && gtk_accelerator(*action.accelerator, key, mods)) {
        gtk_widget_add_accelerator(item, "activate", accel_group, key, mods, GTK_ACCEL_VISIBLE);
        // Only an item whose main key is '=' also answers keypad plus, through a second binding on
        // the same group that activates the item.
        if (key == GDK_KEY_equal)
            gtk_accel_group_connect(accel_group, GDK_KEY_KP_Add, mods, GtkAccelFlags(0),
                g_cclosure_new(G_CALLBACK(on_extra_accelerator), item, nullptr));
    }
    return item;
}

struct EditingCommand {
    Role role;
    const char* command;
    guint key;
};

constexpr EditingCommand kEditingCommands[] {
    {Role::Cut, WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x},
    {Role::Copy, WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c},
    {Role::Paste, WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v},
    {Role::SelectAll, WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a},
};

void on_editing(GtkMenuItem* item, gpointer web_view) noexcept
{
    // The command text was attached by standard_item and points into the static kEditingCommands
    // table, so it outlives the item.
    auto* command = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vesko-editing-command"));
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(web_view), command);
}

void on_about_response(GtkDialog* dialog, gint, gpointer) noexcept
{
    // Any response, closing included, destroys the dialog, so each activation of About builds a
    // new one.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_about(GtkMenuItem* item, gpointer) noexcept
{
    // Points at the metadata inside the shared model, which each bar keeps alive through the
    // shared_ptr attached to it.
    const auto* about = static_cast<const AboutMetadata*>(g_object_get_data(G_OBJECT(item), "vesko-about"));
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* box = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(box, about->name.c_str());
    gtk_about_dialog_set_version(box, about->version.c_str());
    gtk_about_dialog_set_copyright(box, about->copyright.c_str());
    gtk_about_dialog_set_website(box, about->website.c_str());
    gtk_about_dialog_set_website_label(box, about->website_label.c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(item))));
    g_signal_connect(dialog, "response", G_CALLBACK(on_about_response), nullptr);
    gtk_widget_show(dialog);
}

// "Cu&t" -> "Cu_t", with literal underscores doubled.
std::string gtk_mnemonic(std::string_view label)
{
    std::string text;
    for (char c : label)
        text += c == '&' ? std::string("_") : c == '_' ? std::string("__") : std::string(1, c);
    return text;
}

GtkWidget* standard_item(const LinuxEntry& entry, const StandardItem& item, core::Window& window)
{
    // About gets a plain label and no shortcut; every other standard entry goes through the
    // editing table below.
    if (entry.role == Role::About) {
        GtkWidget* widget = gtk_menu_item_new_with_label(entry.label.c_str());
        g_object_set_data(G_OBJECT(widget), "vesko-about", const_cast<AboutMetadata*>(&*item.about));
        g_signal_connect(widget, "activate", G_CALLBACK(on_about), nullptr);
        return widget;
    }
    GtkWidget* widget = gtk_menu_item_new_with_mnemonic(gtk_mnemonic(entry.label).c_str());
    for (const EditingCommand& e : kEditingCommands) {
        if (e.role != entry.role)
            continue;
        // The shortcut is shown, not bound: the key itself reaches the page
        // through the web view's own key handling.
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), e.key, GDK_CONTROL_MASK);
        g_object_set_data(G_OBJECT(widget), "vesko-editing-command", const_cast<char*>(e.command));
        // Connected with the web view as the tracked object, so the handler is disconnected when
        // the web view is finalised.
        g_signal_connect_object(widget, "activate", G_CALLBACK(on_editing), window.web_view(), GConnectFlags(0));
    }
    return widget;
}

// The model entry behind a Linux entry, for the standard items that need
// their metadata.
const StandardItem* find_standard(const Submenu& submenu, Role role)
{
    // Returns the first child with the role, so a role listed twice in a submenu resolves to its
    // first entry.
    for (const MenuEntry& child : submenu.children)
        if (const auto* s = std::get_if<StandardItem>(&child); s && s->role == role)
            return s;
    return nullptr;
}

} // namespace

bool gtk_accelerator(std::string_view text, guint& key, GdkModifierType& mods)
{
    auto accelerator = parse_accelerator(text);
    if (!accelerator)
        return false;
    char c = accelerator->key;
    // Upper-case letters are lowered first, so 'Cmd+N' binds the n keyval plus modifiers rather
    // than the N keyval; other characters pass through unchanged.
    key = gdk_unicode_to_keyval(guint32(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    unsigned m = 0;
    if (accelerator->modifiers & kMeta)
        m |= GDK_META_MASK;
    if (accelerator->modifiers & kShift)
        m |= GDK_SHIFT_MASK;
    if (accelerator->modifiers & kAlt)
        m |= GDK_MOD1_MASK;
    if (accelerator->modifiers & kControl)
        m |= GDK_CONTROL_MASK;
    mods = GdkModifierType(m);
    return true;
}

GtkWidget* render_menu_bar(core::AppHandle app, core::Window& window, std::shared_ptr<const MenuBarModel> model)
{
    GtkAccelGroup* accel_group = gtk_accel_group_new();
    gtk_window_add_accel_group(window.gtk_window(), accel_group);
    // The window now holds its own reference, so dropping this one leaves the group alive exactly
    // as long as the window keeps it.
    g_object_unref(accel_group);

    GtkWidget* bar = gtk_menu_bar_new();
    for (const Submenu& submenu : model->submenus) {
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);
        for (const LinuxEntry& entry : linux_entries(submenu)) {
            GtkWidget* item = nullptr;
            switch (entry.kind) {
            case LinuxEntry::Kind::Separator:
                item = gtk_separator_menu_item_new();
                break;
            case LinuxEntry::Kind::Action:
                // Linux entries carry no enabled flag, so every action item rendered here is
                // enabled.
                item = action_item(app, ActionItem {entry.id, entry.label, true, entry.accelerator}, accel_group);
                break;
            case LinuxEntry::Kind::Standard:
                item = standard_item(entry, *find_standard(submenu, *entry.role), window);
                break;
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
        GtkWidget* title = gtk_menu_item_new_with_label(submenu.title.c_str());
        // A disabled title greys out the whole submenu while its items stay as built.
        gtk_widget_set_sensitive(title, submenu.enabled);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
    }
    // The model outlives every window's menu; the bar keeps it alive anyway.
    g_object_set_data_full(G_OBJECT(bar), "vesko-menu-model", new std::shared_ptr<const MenuBarModel>(model),
        [](gpointer p) { delete static_cast<std::shared_ptr<const MenuBarModel>*>(p); });
    gtk_widget_show_all(bar);
    return bar;
}

void install_application_menu(core::Application& app)
{
    auto model = std::make_shared<const MenuBarModel>(
        build_application_menu(app.config().version.text, core::service_origin()));
    // Captures the handle and the shared model by value, so the hook keeps the model alive for
    // windows opened later.
    auto install = [handle = app.handle(), model](core::Window& window) {
        gtk_box_pack_start(window.menu_bar_slot(), render_menu_bar(handle, window, model), FALSE, FALSE, 0);
    };
    for (core::Window* window : app.windows())
        install(*window);
    app.add_webview_hook(install);
}

} // namespace vesko::menu
