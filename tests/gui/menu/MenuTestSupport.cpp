/*
 * Implements the shared shell fixture and the helpers that read a window's GTK menu bar. children
 * lists the widgets in a container, and item_label renders one entry together with its
 * accelerator. describe_menu_bar and find_item both walk the bar's top items and their submenus
 * using those two helpers.
 */
#include "MenuTestSupport.h"

#include "app/Assembly.h"

namespace vesko::menu::test {

void ShellFixture::SetUp()
{
    // GTK cannot start without a display, and the failure message says so.
    ASSERT_TRUE(init_gtk()) << "needs a display";
    app = app::assemble({});
    ASSERT_TRUE(app->start());
    ASSERT_NE(main(), nullptr);
    // Waiting until main shows the override address and has stopped loading means every test
    // starts from a settled page.
    ASSERT_TRUE(spin_until(
        [&] { return main()->url() == server.url("/app") && !webkit_web_view_is_loading(main()->web_view()); }));
}

void ShellFixture::TearDown()
{
    // The shell is released first, then the main loop runs for 50 ms before the next test begins.
    app.reset();
    spin_for(std::chrono::milliseconds(50));
}

size_t ShellFixture::requests_for(const std::string& path) const
{
    size_t n = 0;
    // Each matching request adds the comparison's bool, which counts as 0 or 1.
    for (const HttpRequest& r : server.requests())
        n += r.path == path;
    return n;
}

namespace {

std::vector<GtkWidget*> children(GtkWidget* container)
{
    std::vector<GtkWidget*> out;
    // GTK returns a newly allocated list, so the pointers are copied out and the list is freed at
    // once.
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = list; l; l = l->next)
        out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

std::string item_label(GtkWidget* item)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (!child || !GTK_IS_LABEL(child))
        return "";
    // This is the raw label text, so mnemonic underscores stay in it, as in "Cu_t".
    std::string text = gtk_label_get_label(GTK_LABEL(child));
    if (GTK_IS_ACCEL_LABEL(child)) {
        guint key = 0;
        GdkModifierType mods {};
        // Shown-only shortcuts sit on the label, bound ones in the item's
        // accelerator group.
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(child), &key, &mods);
        GList* closures = gtk_widget_list_accel_closures(item);
        // The loop stops at the first visible accelerator it finds. A key already set on the label
        // skips the loop entirely.
        for (GList* c = closures; c && !key; c = c->next) {
            auto* closure = static_cast<GClosure*>(c->data);
            GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
            GtkAccelKey* found = group ? gtk_accel_group_find(group,
                +[](GtkAccelKey*, GClosure* candidate, gpointer wanted) -> gboolean { return candidate == wanted; },
                closure) : nullptr;
            if (found && (found->accel_flags & GTK_ACCEL_VISIBLE)) {
                key = found->accel_key;
                mods = found->accel_mods;
            }
        }
        g_list_free(closures);
        if (key) {
            // gtk_accelerator_name gives forms such as "<Primary>x", which are appended as "
            // [<Primary>x]".
            g_autofree char* name = gtk_accelerator_name(key, mods);
            text += std::string(" [") + name + "]";
        }
    }
    return text;
}

} // namespace

std::vector<std::string> describe_menu_bar(GtkWidget* menu_bar)
{
    std::vector<std::string> out;
    for (GtkWidget* top : children(menu_bar)) {
        std::string title = item_label(top);
        out.push_back(title);
        GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top));
        // Each entry is written as the title, a slash and the entry's label; separators are
        // written as "-".
        for (GtkWidget* item : children(submenu))
            out.push_back(title + "/" + (GTK_IS_SEPARATOR_MENU_ITEM(item) ? std::string("-") : item_label(item)));
    }
    return out;
}

GtkWidget* menu_bar_of(core::Window& window)
{
    for (GtkWidget* child : children(GTK_WIDGET(window.menu_bar_slot())))
        if (GTK_IS_MENU_BAR(child))
            return child;
    return nullptr;
}

GtkMenuItem* find_item(GtkWidget* menu_bar, const std::string& title, const std::string& label)
{
    for (GtkWidget* top : children(menu_bar)) {
        if (item_label(top) != title)
            continue;
        for (GtkWidget* item : children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)))) {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
            // Compares only the raw label, without the accelerator text that item_label adds.
            // Returns null when no entry matches.
            if (child && GTK_IS_LABEL(child) && gtk_label_get_label(GTK_LABEL(child)) == label)
                return GTK_MENU_ITEM(item);
        }
    }
    return nullptr;
}

} // namespace vesko::menu::test
