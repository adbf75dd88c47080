/*
 * Drives the assembled shell's menu actions by dispatching identifiers through the application
 * handle, then checks the result on the main window, the other windows, the clipboard and the
 * loopback server's request log. Each test starts from ShellFixture, so main already shows the
 * service address. Most actions act on main even while a second window is open. Many checks wait
 * with spin_until because navigation finishes on the main loop. The zoom tests also read the
 * shared ZoomIndex state directly, under its mutex.
 */
#include "MenuTestSupport.h"

#include "core/Windows.h"
#include "menu/Actions.h"
#include "menu/Zoom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace vesko::menu::test {
namespace {

using MenuActions = ShellFixture;

// Reads the WebKit zoom level of this window's own view, so each window can be checked apart from
// main.
double zoom_of(core::Window* window)
{
    return webkit_web_view_get_zoom_level(window->web_view());
}

// Destroying the GTK window is enough for the shell to drop it: afterwards main() returns null, as
// the tests assert.
void close_window(core::Window* window)
{
    gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
}

TEST_F(MenuActions, GoNavigatesMainOnTheAddressOriginFromAnyWindow)
{
    // The override has a port and a path; only scheme, host and port count.
    dispatch(app->handle(), "new-window");
    ASSERT_NE(app->window("w2"), nullptr);
    app->window("w2")->focus();

    dispatch(app->handle(), "go:/dashboard/settings");
    ASSERT_TRUE(spin_until([&] { return main()->url() == origin() + "/dashboard/settings"; })) << main()->url();
    // w2 stays on the service address, which shows that go acts only on main.
    EXPECT_EQ(app->window("w2")->url(), server.url("/app"));

    // "go:" alone is the origin itself.
    dispatch(app->handle(), "go:");
    ASSERT_TRUE(spin_until([&] { return main()->url() == origin() + "/"; })) << main()->url();

    // A target that needs JSON escapes still makes a well-formed script.
    dispatch(app->handle(), "go:/q\"uote\\x");
    // The quote comes back percent-encoded and the backslash as a slash, which is how the
    // browser's URL parser treats them in http addresses.
    ASSERT_TRUE(spin_until([&] { return main()->url() == origin() + "/q%22uote/x"; })) << main()->url();
}

TEST_F(MenuActions, GoCreatesMainWhenItIsClosed)
{
    dispatch(app->handle(), "new-window");
    // With w2 still open the shell keeps running while main is gone, so go has to build a new main
    // rather than find one.
    close_window(main());
    ASSERT_EQ(main(), nullptr);

    dispatch(app->handle(), "go:/dashboard/work");
    ASSERT_NE(main(), nullptr);
    ASSERT_TRUE(spin_until([&] { return main()->url() == origin() + "/dashboard/work"; })) << main()->url();
}

TEST_F(MenuActions, ZoomAppliesToMainOnlyAndTheIndexOutlivesMain)
{
    dispatch(app->handle(), "new-window");
    core::Window* other = app->window("w2");
    ASSERT_NE(other, nullptr);

    dispatch(app->handle(), "zoom:in");
    dispatch(app->handle(), "zoom:in");
    // Two steps up from 1.0 pass 1.1 and land on 1.25, while w2 keeps its own level.
    EXPECT_DOUBLE_EQ(zoom_of(main()), 1.25);
    EXPECT_DOUBLE_EQ(zoom_of(other), 1.0);
    dispatch(app->handle(), "zoom:reset");
    EXPECT_DOUBLE_EQ(zoom_of(main()), 1.0);
    dispatch(app->handle(), "zoom:out");
    // One step down from the reset level of 1.0 gives 0.9.
    EXPECT_DOUBLE_EQ(zoom_of(main()), 0.9);
    EXPECT_DOUBLE_EQ(zoom_of(other), 1.0);

    // Without main nothing happens, not even to the index.
    close_window(main());
    dispatch(app->handle(), "zoom:out");
    dispatch(app->handle(), "zoom:reset");
    EXPECT_DOUBLE_EQ(zoom_of(other), 1.0);

    // A new main shows at 100 %; the next step starts from the old index.
    dispatch(app->handle(), "open");
    ASSERT_NE(main(), nullptr);
    EXPECT_DOUBLE_EQ(zoom_of(main()), 1.0);
    dispatch(app->handle(), "zoom:in");
    // The index stayed on the 0.9 entry while main was closed, so one step in lands on 1.0 rather
    // than 1.1.
    EXPECT_DOUBLE_EQ(zoom_of(main()), 1.0);
}

// The zoom steps run on the main thread while another thread reads the
// shared index through the state store, as any off-main reader would. The
// reader never sees an index outside the table, and the steps land exactly.
TEST_F(MenuActions, ZoomStepsWhileAnotherThreadReadsTheIndex)
{
    // The store must already hold the index, because the reader dereferences it without a check.
    ASSERT_NE(app->state<ZoomIndex>(), nullptr);
    std::atomic<bool> stop {false};
    std::atomic<int> outside {0};
    std::atomic<int> reads {0};
    // Each read holds the index's mutex while it compares the value with the table's size. Any
    // count in outside means a step left the index off the end of the table.
    std::thread reader([&] {
        while (!stop) {
            auto index = app->state<ZoomIndex>();
            std::lock_guard lock(index->mutex);
            if (index->value >= kZoomTable.size())
                ++outside;
            ++reads;
        }
    });

    const std::pair<const char*, ZoomStep> steps[] {{"zoom:in", ZoomStep::In}, {"zoom:in", ZoomStep::In},
        {"zoom:out", ZoomStep::Out}, {"zoom:in", ZoomStep::In}, {"zoom:reset", ZoomStep::Reset},
        {"zoom:out", ZoomStep::Out}};
    // The expected index is tracked alongside with next_zoom_index, starting from
    // kDefaultZoomIndex. The 240 dispatches are forty full rounds of the six steps.
    unsigned expected = kDefaultZoomIndex;
    for (int i = 0; i < 240; ++i) {
        const auto& [id, step] = steps[i % std::size(steps)];
        dispatch(app->handle(), id);
        expected = next_zoom_index(expected, step);
    }
    // Waiting for at least one read keeps the check on outside from passing only because the
    // reader never ran.
    spin_until([&] { return reads > 0; });
    stop = true;
    reader.join();

    EXPECT_EQ(outside, 0);
    auto index = app->state<ZoomIndex>();
    std::lock_guard lock(index->mutex);
    EXPECT_EQ(index->value, expected);
    // The view's level must equal the table entry at the stored index, so the page and the shared
    // state agree.
    EXPECT_DOUBLE_EQ(zoom_of(main()), kZoomTable[expected]);
}

TEST_F(MenuActions, CopyLinkPutsTheFullAddressOnTheClipboard)
{
    // The query, its percent escape and the fragment must all reach the clipboard unchanged.
    std::string page = server.url("/dashboard/pages?id=7&tab=a%20b#section-2");
    ASSERT_TRUE(load_uri(main()->web_view(), page));
    dispatch(app->handle(), "new-window");

    // w2 is open and newer, yet the copied address is main's page.
    dispatch(app->handle(), "copy-link");
    g_autofree char* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), page);
}

TEST_F(MenuActions, NewWindowTakesTheNextFreeLabelOnTheServiceAddress)
{
    ASSERT_TRUE(load_uri(main()->web_view(), server.url("/elsewhere")));
    dispatch(app->handle(), "new-window");
    dispatch(app->handle(), "new-window");
    ASSERT_NE(app->window("w2"), nullptr);
    ASSERT_NE(app->window("w3"), nullptr);
    // w3 opens on the service address, not on main's current /elsewhere page.
    ASSERT_TRUE(spin_until([&] { return app->window("w3")->url() == server.url("/app"); }));

    // With w2 gone the count points at w3, which is taken: the next free one.
    close_window(app->window("w2"));
    dispatch(app->handle(), "new-window");
    // The three windows are main, w3 and the new w4.
    EXPECT_EQ(app->windows().size(), 3u);
    EXPECT_NE(app->window("w4"), nullptr);
}

TEST_F(MenuActions, PageScriptsAndEventsReachMain)
{
    std::vector<std::string> heard;
    // The listener is bound to main's label, so a heard event shows that it reached main.
    app->events().listen("vesko://check-updates", "main", [&](const core::AppEvent& e) { heard.push_back(e.name); });
    dispatch(app->handle(), "check-updates");
    EXPECT_TRUE(spin_until([&] { return heard.size() == 1; }));

    ASSERT_TRUE(load_uri(main()->web_view(), server.url("/one")));
    ASSERT_TRUE(load_uri(main()->web_view(), server.url("/two?_=1&keep=yes")));
    dispatch(app->handle(), "history:back");
    ASSERT_TRUE(spin_until([&] { return main()->url() == server.url("/one"); }));
    dispatch(app->handle(), "history:forward");
    ASSERT_TRUE(spin_until([&] { return main()->url() == server.url("/two?_=1&keep=yes"); }));

    // The hard reload replaces `_`, keeps the rest and adds no history entry.
    dispatch(app->handle(), "reload:hard");
    // The old `_=1&` must be gone while the address still starts with /two?_=, which shows the
    // value was replaced in place.
    ASSERT_TRUE(spin_until([&] { return main()->url().find("_=1&") == std::string::npos
                                       && main()->url().starts_with(server.url("/two?_=")); }));
    EXPECT_NE(main()->url().find("keep=yes"), std::string::npos);
    auto back = run_js(main()->web_view(), "return history.length;");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, 3);  // the initial page, /one and /two

    size_t before = requests_for("/one");
    ASSERT_TRUE(load_uri(main()->web_view(), server.url("/one")));
    dispatch(app->handle(), "reload");
    // There are two more requests for /one: one from load_uri and one from the reload.
    EXPECT_TRUE(spin_until([&] { return requests_for("/one") == before + 2; }));

    // Unknown identifiers and the devtools notice leave main where it is.
    dispatch(app->handle(), "devtools");
    dispatch(app->handle(), "no-such-action");
    // Identifiers are matched exactly, so "Reload" with a capital letter counts as unknown.
    dispatch(app->handle(), "Reload");
    spin_for(std::chrono::milliseconds(300));
    EXPECT_EQ(main()->url(), server.url("/one"));
    EXPECT_EQ(app->windows().size(), 1u);
}

TEST_F(MenuActions, NewWindowHasTheSameMenuBarAndItsEntriesActOnMain)
{
    dispatch(app->handle(), "new-window");
    core::Window* other = app->window("w2");
    ASSERT_NE(other, nullptr);
    GtkWidget* main_bar = menu_bar_of(*main());
    GtkWidget* other_bar = menu_bar_of(*other);
    ASSERT_NE(main_bar, nullptr);
    ASSERT_NE(other_bar, nullptr);
    // describe_menu_bar renders every entry with its bound accelerator, so equal lists mean the
    // two bars match entry for entry.
    auto described = describe_menu_bar(main_bar);
    EXPECT_EQ(describe_menu_bar(other_bar), described);

    // Spot checks of the Linux rendering with the accelerators as bound.
    auto has = [&](const std::string& entry) {
        return std::find(described.begin(), described.end(), entry) != described.end();
    };
    EXPECT_TRUE(has("View/Reload [<Meta>r]"));
    EXPECT_TRUE(has("View/Zoom In [<Meta>equal]"));
    EXPECT_TRUE(has("View/Developer Tools [<Alt><Meta>i]"));
    EXPECT_TRUE(has("Edit/Cu_t [<Primary>x]"));
    EXPECT_TRUE(has("Vesko/About Vesko"));
    EXPECT_TRUE(has("Window/Vesko"));
    EXPECT_FALSE(has("Vesko/Quit"));

    // Choosing an entry in w2's menu acts on main.
    gtk_menu_item_activate(find_item(other_bar, "Go", "Calendar"));
    // Calendar under Go sends main to /dashboard/calendar, while w2 stays on the service address.
    ASSERT_TRUE(spin_until([&] { return main()->url() == origin() + "/dashboard/calendar"; }));
    EXPECT_EQ(other->url(), server.url("/app"));
}

TEST_F(MenuActions, AboutOpensTheDesktopsDialogFromTheMetadata)
{
    // The menu item does not return the dialog, so the test finds it among all toplevel windows;
    // if there are several, the last about dialog wins.
    gtk_menu_item_activate(find_item(menu_bar_of(*main()), "Vesko", "About Vesko"));
    GtkAboutDialog* about = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next)
        if (GTK_IS_ABOUT_DIALOG(l->data))
            about = GTK_ABOUT_DIALOG(l->data);
    g_list_free(toplevels);
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Vesko");
    EXPECT_STREQ(gtk_about_dialog_get_version(about), "1.0.0");
    // The website and its label are the fixed service origin and host, not the loopback override
    // that the fixture sets.
    EXPECT_EQ(gtk_about_dialog_get_website(about), std::string(core::service_origin()));
    EXPECT_EQ(gtk_about_dialog_get_website_label(about), std::string(core::service_host()));
    EXPECT_NE(gtk_about_dialog_get_copyright(about), nullptr);
    EXPECT_EQ(gtk_about_dialog_get_comments(about), nullptr);
    gtk_widget_destroy(GTK_WIDGET(about));
}

TEST_F(MenuActions, EditingEntriesActOnTheirWindowsPage)
{
    // The base URL under the server gives an editable body, on a served page, whose text can be
    // selected.
    ASSERT_TRUE(load_html(main()->web_view(), "<body contenteditable>some text</body>", server.url("/edit")));
    GtkWidget* bar = menu_bar_of(*main());
    // find_item compares the raw label, so the mnemonic underscore is part of "Select _All".
    gtk_menu_item_activate(find_item(bar, "Edit", "Select _All"));
    auto selected = run_js(main()->web_view(), "return String(window.getSelection());");
    ASSERT_TRUE(selected);
    EXPECT_EQ(*selected, "some text");
}

} // namespace
} // namespace vesko::menu::test
