#include "MenuTestSupport.h"

#include "menu/Actions.h"
#include "platform/X11Focus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vesko::menu::test {
namespace {

void run(std::vector<std::string> argv)
{
    ProcessResult result = Process(std::move(argv)).wait();
    ASSERT_TRUE(result.exited && result.exit_status == 0) << result.stderr_text;
}

void replace(std::string& text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Real key presses through the X server. The default keymap of the test
// server puts Meta on the same modifier as Alt, which would make every Meta
// shortcut an Alt shortcut too; Meta gets a modifier of its own here, and the
// keymap is put back afterwards.
class MenuKeys : public ShellFixture {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempHome>();
        std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
        auto original = s_dir->path() / "original.xkb";
        auto remapped = s_dir->path() / "remapped.xkb";
        run({"xkbcomp", "-w0", display, original.string()});
        std::stringstream text;
        text << std::ifstream(original).rdbuf();
        std::string keymap = text.str();
        replace(keymap, "modifier_map Mod1 { <META> };", "modifier_map Mod3 { <META> };");
        replace(keymap, "[           Alt_L,          Meta_L ]", "[ Alt_L, Alt_L ]");
        replace(keymap, "[        NoSymbol,          Meta_L ]", "[ Meta_L, Meta_L ]");
        std::ofstream(remapped) << keymap;
        run({"xkbcomp", "-w0", remapped.string(), display});
    }
    static void TearDownTestSuite()
    {
        std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
        run({"xkbcomp", "-w0", (s_dir->path() / "original.xkb").string(), display});
        s_dir.reset();
    }

    void press(const std::string& keys) { run({"xdotool", "key", "--clearmodifiers", keys}); }

    static std::unique_ptr<TempHome> s_dir;
};

std::unique_ptr<TempHome> MenuKeys::s_dir;

TEST_F(MenuKeys, ShortcutsOfASecondWindowActOnMainAndOnlyMetaReloads)
{
    ASSERT_TRUE(load_uri(main()->web_view(), server.url("/main-page")));
    dispatch(app->handle(), "new-window");
    core::Window* other = app->window("w2");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(spin_until([&] { return other->url() == server.url("/app"); }));
    other->focus();
    ASSERT_TRUE(spin_until([&] { return platform::has_input_focus(other->gtk_window()).value_or(false); }));

    size_t main_loads = requests_for("/main-page");
    size_t other_loads = requests_for("/app");
    press("meta+r");
    ASSERT_TRUE(spin_until([&] { return requests_for("/main-page") == main_loads + 1; }));

    press("ctrl+r");
    press("alt+r");
    spin_for(std::chrono::milliseconds(500));
    EXPECT_EQ(requests_for("/main-page"), main_loads + 1);
    EXPECT_EQ(requests_for("/app"), other_loads);

    // Zoom In is Meta+= and keypad plus; the second window stays at 100 %.
    press("meta+equal");
    ASSERT_TRUE(spin_until([&] { return webkit_web_view_get_zoom_level(main()->web_view()) == 1.1; }));
    press("meta+KP_Add");
    ASSERT_TRUE(spin_until([&] { return webkit_web_view_get_zoom_level(main()->web_view()) == 1.25; }));
    EXPECT_EQ(webkit_web_view_get_zoom_level(other->web_view()), 1.0);

    // Meta+2 goes to Messages, in main.
    press("meta+2");
    ASSERT_TRUE(spin_until([&] { return main()->url() == origin() + "/dashboard/messages"; })) << main()->url();
    EXPECT_EQ(other->url(), server.url("/app"));
}

} // namespace
} // namespace vesko::menu::test
