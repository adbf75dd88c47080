#include "MenuTestSupport.h"

#include "menu/Actions.h"

#include <gtest/gtest.h>

namespace vesko::menu::test {
namespace {

using MenuKeys = ShellFixture;

// Sends a key press to `window` through GTK's own event path, with the real
// modifier bits the display's keymap gives the virtual ones.
void press(core::Window& window, guint keyval, GdkModifierType virtual_mods)
{
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    GdkModifierType state = virtual_mods;
    gdk_keymap_map_virtual_modifiers(keymap, &state);
    // Keep only the real bits; GTK adds the virtual ones itself.
    state = GdkModifierType(state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_MOD2_MASK
        | GDK_MOD3_MASK | GDK_MOD4_MASK | GDK_MOD5_MASK));
    GdkKeymapKey* keys = nullptr;
    gint n_keys = 0;
    ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &n_keys));
    guint16 keycode = guint16(keys[0].keycode);
    g_free(keys);

    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window.gtk_window()))));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = state;
    event->key.keyval = keyval;
    event->key.hardware_keycode = keycode;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

TEST_F(MenuKeys, ShortcutsOfASecondWindowActOnMainAndControlRDoesNotReload)
{
    ASSERT_TRUE(load_uri(main()->web_view(), server.url("/main-page")));
    dispatch(app->handle(), "new-window");
    core::Window* other = app->window("w2");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(spin_until(
        [&] { return requests_for("/app") == 2 && !webkit_web_view_is_loading(other->web_view()); }));

    size_t main_loads = requests_for("/main-page");
    size_t other_loads = requests_for("/app");
    press(*other, GDK_KEY_r, GDK_META_MASK);
    ASSERT_TRUE(spin_until([&] { return requests_for("/main-page") == main_loads + 1; }));

    press(*other, GDK_KEY_r, GDK_CONTROL_MASK);
    press(*main(), GDK_KEY_r, GDK_CONTROL_MASK);
    spin_for(std::chrono::milliseconds(500));
    EXPECT_EQ(requests_for("/main-page"), main_loads + 1);
    EXPECT_EQ(requests_for("/app"), other_loads);

    // Zoom In is Meta+= and keypad plus; the second window stays at 100 %.
    press(*other, GDK_KEY_equal, GDK_META_MASK);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(main()->web_view()), 1.1);
    press(*other, GDK_KEY_KP_Add, GDK_META_MASK);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(main()->web_view()), 1.25);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(other->web_view()), 1.0);

    // Meta+2 goes to Messages, in main; Meta+Shift+N opens w3.
    press(*other, GDK_KEY_2, GDK_META_MASK);
    ASSERT_TRUE(spin_until([&] { return main()->url() == origin() + "/dashboard/messages"; })) << main()->url();
    EXPECT_EQ(other->url(), server.url("/app"));
    press(*other, GDK_KEY_N, GdkModifierType(GDK_META_MASK | GDK_SHIFT_MASK));
    EXPECT_NE(app->window("w3"), nullptr);
}

} // namespace
} // namespace vesko::menu::test
