/*
 * Starts the built shell on the X display with a window manager and presses keys through xdotool.
 * Super+Shift+A toggles the main window between hidden and shown and focused. Super+Shift+K shows
 * it and lets the page hear the key. The page reports each keydown as a numbered request, and
 * seen() sorts those back into the order they were heard. X11 keeps its own display connection for
 * checking whether a window is mapped or focused and, in one test, for taking a grab first.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros such as None.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <glib.h>

#include <algorithm>

namespace vesko::test {
namespace {

// The workspace page reports every keydown it hears, numbered, to the server;
// the modifier keys themselves reach it before the grab takes the key.
constexpr const char* kPage = R"(<!doctype html><title>workspace</title><script>
let seq = 0;
const modifiers = ['Shift', 'Super', 'Meta', 'OS', 'Control', 'Alt', 'Hyper', 'CapsLock', 'NumLock'];
const report = what =>
    modifiers.some(m => what.includes('-' + m + '-')) || fetch('/seen?n=' + (seq++) + '&what=' + what);
window.addEventListener('keydown', e => { if (e.target === window) report('window-' + e.key + '-' + e.metaKey); });
document.addEventListener('keydown', e => report('document-' + e.key + '-' + e.metaKey));
fetch('/ready');
</script>)";

class X11 {
public:
    // Opens the display named by DISPLAY; the pointer is null when none is reachable, which SetUp
    // rejects.
    X11() : m_display(XOpenDisplay(nullptr)) { }
    ~X11()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* display() const { return m_display; }

    bool viewable(unsigned long window) const
    {
        XWindowAttributes attributes {};
        // A failed attribute query counts as not viewable.
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }
    // Whether the input focus is `window` or inside it.
    bool focused(unsigned long window) const
    {
        ::Window focus = None;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        // Climbs from the focus window through its parents, for at most 32 levels. None and
        // PointerRoot name no window, so they count as not focused.
        for (int depth = 0; focus != None && focus != PointerRoot && depth < 32; ++depth) {
            if (focus == window)
                return true;
            ::Window root = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, focus, &root, &parent, &children, &count))
                return false;
            // Only the parent is needed, so the child list is freed at once.
            if (children)
                XFree(children);
            // Reaching a top-level window below the root without meeting `window` means the focus
            // lies elsewhere.
            if (parent == root)
                return false;
            focus = parent;
        }
        return false;
    }

private:
    Display* m_display;
};

class GlobalShortcuts : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(x.display(), nullptr); }

    void start()
    {
        shell = std::make_unique<Process>(std::vector<std::string> {vesko_binary()},
            std::map<std::string, std::optional<std::string>> {{"VESKO_DESKTOP_URL", server.url("/dashboard")}});
        // Waits for exactly one window and exactly one /ready request, so the page's script is
        // running before keys are pressed.
        ASSERT_TRUE(spin_until([&] {
            windows = find_x_windows("Vesko");
            return windows.size() == 1 && count("/ready") == 1;
        }, 20s)) << shell->wait(1ms).stderr_text;
    }

    void run_tool(std::vector<std::string> argv)
    {
        // argv[0] is resolved through PATH first, so a missing tool fails the test with its name.
        g_autofree char* program = g_find_program_in_path(argv[0].c_str());
        ASSERT_NE(program, nullptr) << argv[0];
        argv[0] = program;
        ProcessResult result = Process(std::move(argv)).wait();
        ASSERT_TRUE(result.exited && result.exit_status == 0) << result.stderr_text;
    }

    // Without --clearmodifiers, so that active locks stay on.
    void press(const std::string& keys) { run_tool({"xdotool", "key", keys}); }

    size_t count(const std::string& path) const
    {
        auto requests = server.requests();
        return size_t(
            std::count_if(requests.begin(), requests.end(), [&](const HttpRequest& r) { return r.path == path; }));
    }

    // The keydowns the page reported, in the order it heard them.
    std::vector<std::string> seen() const
    {
        std::vector<std::pair<int, std::string>> numbered;
        for (const HttpRequest& r : server.requests()) {
            if (!r.path.starts_with("/seen?n="))
                continue;
            size_t amp = r.path.find("&what=");
            // The number lies between "/seen?n=" (8 characters) and "&what=" (6 characters). For
            // example, "/seen?n=1&what=document-k-true" yields 1 and "document-k-true".
            numbered.emplace_back(std::stoi(r.path.substr(8, amp - 8)), r.path.substr(amp + 6));
        }
        // Pairs sort by number first, undoing any reordering of the requests on their way to the
        // server.
        std::sort(numbered.begin(), numbered.end());
        std::vector<std::string> out;
        for (auto& [n, what] : numbered)
            out.push_back(what);
        return out;
    }

    void close_and_expect_clean_exit()
    {
        request_x_close(windows.front());
        expect_clean_exit(shell->wait(20s));
    }

    TempHome home;
    WindowManager window_manager;
    X11 x;
    LoopbackServer server {[](const HttpRequest&) { return HttpResponse {200, "text/html", kPage, {}}; }};
    std::unique_ptr<Process> shell;
    std::vector<unsigned long> windows;
};

TEST_F(GlobalShortcuts, ToggleHidesAFocusedMainAndShowsItAgain)
{
    start();
    unsigned long main = windows.front();
    ASSERT_TRUE(spin_until([&] { return x.viewable(main) && x.focused(main); }));

    press("super+shift+a");
    ASSERT_TRUE(spin_until([&] { return !x.viewable(main); })) << "main stays visible";

    press("super+shift+a");
    ASSERT_TRUE(spin_until([&] { return x.viewable(main) && x.focused(main); })) << "main does not come back";
    EXPECT_EQ(find_x_windows("Vesko").size(), 1u);

    // Minimised, it is restored and focused.
    run_tool({"xdotool", "windowminimize", std::to_string(main)});
    ASSERT_TRUE(spin_until([&] { return !x.viewable(main); }));
    press("super+shift+a");
    ASSERT_TRUE(spin_until([&] { return x.viewable(main) && x.focused(main); })) << "main stays minimised";
    close_and_expect_clean_exit();
}

TEST_F(GlobalShortcuts, PaletteShowsMainAndThePageSeesWindowThenDocumentKeydown)
{
    start();
    unsigned long main = windows.front();
    ASSERT_TRUE(spin_until([&] { return x.viewable(main) && x.focused(main); }));
    press("super+shift+a");
    ASSERT_TRUE(spin_until([&] { return !x.viewable(main); }));

    // Caps Lock and Num Lock on must not defeat the grab.
    press("Caps_Lock");
    press("Num_Lock");
    press("super+shift+k");
    // Pressing the lock keys again turns them back off, so they do not stay on after the test.
    press("Caps_Lock");
    press("Num_Lock");
    ASSERT_TRUE(spin_until([&] { return seen().size() >= 2 && x.viewable(main); }))
        << seen().size() << " keydowns, viewable " << x.viewable(main);
    // Waits for any report beyond the expected two to arrive before comparing the full list.
    spin_for(300ms);
    // Only the K keydown is reported, once to the window and then to the document, with metaKey
    // true both times.
    EXPECT_EQ(seen(), (std::vector<std::string> {"window-k-true", "document-k-true"}));
    EXPECT_TRUE(x.focused(main));
    close_and_expect_clean_exit();
}

TEST_F(GlobalShortcuts, AShortcutHeldByAnotherProgramLeavesTheOtherWorking)
{
    // This test's own connection holds Super+Shift+A before the shell starts.
    Display* d = x.display();
    KeyCode a = XKeysymToKeycode(d, XK_a);
    unsigned super = Mod4Mask;
    // Grabs the keycode for 'a' with Super (Mod4) and Shift on the root window, the combination
    // the shell wants.
    XGrabKey(d, a, super | ShiftMask, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    // Flushes the grab to the server so it is in place before the shell starts.
    XSync(d, False);

    start();
    unsigned long main = windows.front();
    ASSERT_TRUE(spin_until([&] { return x.viewable(main) && x.focused(main); }));

    // The held combination goes to its holder; main stays.
    press("super+shift+a");
    spin_for(500ms);
    EXPECT_TRUE(x.viewable(main));

    press("super+shift+k");
    // The shell's other shortcut still works although its Super+Shift+A grab was taken.
    ASSERT_TRUE(spin_until([&] { return seen().size() >= 2; }));
    EXPECT_EQ(seen(), (std::vector<std::string> {"window-k-true", "document-k-true"}));

    // The grab is released before closing, so it does not outlive the test's checks.
    XUngrabKey(d, a, super | ShiftMask, DefaultRootWindow(d));
    XSync(d, False);
    close_and_expect_clean_exit();
}

} // namespace
} // namespace vesko::test
