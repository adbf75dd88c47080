/*
 * Checks the tray icon that the shell keeps in its state store: its icon file, the three entries
 * of its menu, and what Open, Quick find and Quit do when activated. tray_items lists the menu in
 * order, so the tests pick entries by position: 0 is Open, 1 is Quick find and 2 is Quit. Quick
 * find is checked through kKeyRecorder, which logs the page's keydown events.
 */
#include "MenuTestSupport.h"

#include "core/MainThread.h"
#include "core/Windows.h"
#include "menu/Tray.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace vesko::menu::test {
namespace {

using Tray = ShellFixture;

std::vector<GtkMenuItem*> tray_items(TrayIcon& tray)
{
    std::vector<GtkMenuItem*> items;
    GList* list = gtk_container_get_children(GTK_CONTAINER(tray.menu()));
    for (GList* l = list; l; l = l->next)
        items.push_back(GTK_MENU_ITEM(l->data));
    g_list_free(list);
    return items;
}

// Records the page's keydown events, and where they were heard, in
// window.__keys.
constexpr const char* kKeyRecorder = R"(
    window.__keys = [];
    window.addEventListener('keydown', e => window.__keys.push('window:' + e.key + ':' + e.metaKey + ':'
        + (e.target === window ? 'window' : 'document')));
    document.addEventListener('keydown', e => window.__keys.push('document:' + e.key + ':' + e.metaKey));
    return true;
)";

TEST_F(Tray, IconFileIsAPrivatePngAndEntriesAreThePlainLabels)
{
    auto tray = app->state<TrayIcon>();
    ASSERT_NE(tray, nullptr);
    std::filesystem::path icon = tray->icon_file();
    ASSERT_TRUE(std::filesystem::is_regular_file(icon)) << icon;
    struct stat info {};
    ASSERT_EQ(stat(icon.parent_path().c_str(), &info), 0);
    // The icon's directory must be accessible only to its owner.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    g_autoptr(GError) error = nullptr;
    int width = 0, height = 0;
    // A non-null result means GdkPixbuf can read the file as an image; its size must then be 32 by
    // 32.
    ASSERT_NE(gdk_pixbuf_get_file_info(icon.c_str(), &width, &height), nullptr);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);

    std::vector<std::string> labels;
    for (GtkMenuItem* item : tray_items(*tray)) {
        labels.push_back(gtk_menu_item_get_label(item));
        // No shortcut text on the tray's entries.
        guint key = 0;
        GdkModifierType mods {};
        // The label's own accelerator must be unset.
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), &key, &mods);
        EXPECT_EQ(key, 0u);
    }
    EXPECT_EQ(labels, (std::vector<std::string> {"Open Vesko", "Quick find…", "Quit Vesko"}));
}

TEST_F(Tray, OpenRestoresOrRecreatesMain)
{
    auto tray = app->state<TrayIcon>();
    GtkMenuItem* open = tray_items(*tray)[0];

    main()->minimize();
    gtk_menu_item_activate(open);
    // Open brings a minimized main back.
    EXPECT_FALSE(main()->is_minimized());

    // A second window keeps the shell alive after main is destroyed, so the next Open has to build
    // a new main on the service address.
    core::new_window(app->handle());
    gtk_widget_destroy(GTK_WIDGET(main()->gtk_window()));
    ASSERT_EQ(main(), nullptr);
    gtk_menu_item_activate(open);
    ASSERT_NE(main(), nullptr);
    ASSERT_TRUE(spin_until([&] { return main()->url() == server.url("/app"); }));
}

TEST_F(Tray, QuickFindShowsMainAndPressesTheKeyOnceWindowThenDocument)
{
    auto tray = app->state<TrayIcon>();
    ASSERT_TRUE(run_js(main()->web_view(), kKeyRecorder));
    int palette_events = 0;
    // Listens for palette events from any window, each of which must carry a null payload.
    app->events().listen("vesko://palette", std::nullopt, [&](const core::AppEvent& e) {
        EXPECT_TRUE(e.payload.is_null());
        ++palette_events;
    });
    main()->hide();

    // Quick find on a hidden main must show it first.
    gtk_menu_item_activate(tray_items(*tray)[1]);
    EXPECT_TRUE(main()->is_visible());
    nlohmann::json keys;
    ASSERT_TRUE(spin_until([&] {
        keys = run_js(main()->web_view(), "return window.__keys;").value_or(nullptr);
        return keys.size() >= 3;
    }));
    // Window first, then the document, whose event bubbles up to the window.
    EXPECT_EQ(keys, (nlohmann::json {"window:k:true:window", "document:k:true", "window:k:true:document"}))
        << keys.dump();
    // Waiting another 200 ms and reading the log again shows that the key was pressed only once.
    spin_for(std::chrono::milliseconds(200));
    keys = run_js(main()->web_view(), "return window.__keys;").value_or(nullptr);
    EXPECT_EQ(keys.size(), 3u) << keys.dump();
    EXPECT_EQ(palette_events, 1);
}

TEST_F(Tray, QuitEndsTheLoopWithStatusZeroAndRemovesTheIcon)
{
    core::new_window(app->handle());
    // The path is read before quitting, so it can still be checked after the tray has removed the
    // file.
    std::filesystem::path icon = app->state<TrayIcon>()->icon_file();
    GtkMenuItem* quit = tray_items(*app->state<TrayIcon>())[2];
    // The activation is queued onto the main thread and runs only inside app->run(), so Quit is
    // what ends the loop, even with a second window open.
    core::post_to_main([quit] { gtk_menu_item_activate(quit); });
    EXPECT_EQ(app->run(), 0);
    // Both the icon file and its private directory must be gone.
    EXPECT_FALSE(std::filesystem::exists(icon));
    EXPECT_FALSE(std::filesystem::exists(icon.parent_path()));
}

} // namespace
} // namespace vesko::menu::test
