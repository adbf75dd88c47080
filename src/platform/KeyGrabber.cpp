/*
 * grab() runs on the GUI thread and records each accepted combination in m_grabs. run() drains the
 * private X connection under m_mutex, matches key events against those records and calls the
 * handler after releasing the lock. A self-pipe lets grab() and the stop request interrupt run's
 * poll. The destructor joins the thread before closing the display and the pipe, since run uses
 * all three.
 */
#include "platform/KeyGrabber.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vesko::platform {

namespace {

// Xlib's error handler is process-wide; it is ours only for the round trip
// of a grab, and errors of other connections (GDK's) go to the handler that
// was installed before.
Display* g_grab_display = nullptr;
bool g_grab_refused = false;
XErrorHandler g_previous_handler = nullptr;

// While a grab is in flight, any error on the grab connection is swallowed and recorded; errors
// from other displays go to the earlier handler, or are ignored when there was none.
int on_x_error(Display* display, XErrorEvent* event) noexcept
{
    if (display == g_grab_display) {
        g_grab_refused = true;
        return 0;
    }
    return g_previous_handler ? g_previous_handler(display, event) : 0;
}

// Asks XKB which modifier bit the keysym is mapped to; when it maps to none (mask 0), the
// conventional bit is used, e.g. Mod2Mask for Num Lock.
unsigned modifier_mask(Display* display, KeySym keysym, unsigned fallback)
{
    unsigned mask = XkbKeysymToModifiers(display, keysym);
    return mask ? mask : fallback;
}

} // namespace

Result<std::unique_ptr<KeyGrabber>> KeyGrabber::start(Handler handler)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return make_error("no X11 display for global shortcuts");
    return std::unique_ptr<KeyGrabber>(new KeyGrabber(display, std::move(handler)));
}

KeyGrabber::KeyGrabber(Display* display, Handler handler) : m_display(display), m_handler(std::move(handler))
{
    m_num_lock_mask = modifier_mask(m_display, XK_Num_Lock, Mod2Mask);
    int fds[2];
    // A failed pipe2 leaves both ends at -1, which wake() and run() treat as having no wake-up
    // pipe.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wake_read = fds[0];
        m_wake_write = fds[1];
    }
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

KeyGrabber::~KeyGrabber()
{
    // The stop request fires run's stop callback, which writes to the pipe so that a blocked poll
    // returns; only after the join may the display be closed.
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
    XCloseDisplay(m_display);
    if (m_wake_read >= 0)
        close(m_wake_read);
    if (m_wake_write >= 0)
        close(m_wake_write);
}

void KeyGrabber::wake()
{
    char byte = 1;
    // The pipe is non-blocking, so writing to a full pipe fails instead of stalling, and a full
    // pipe already guarantees a wake-up.
    if (m_wake_write >= 0)
        (void)!write(m_wake_write, &byte, 1);
}

unsigned KeyGrabber::x_modifiers(unsigned modifiers) const
{
    unsigned mask = 0;
    if (modifiers & kKeySuper)
        mask |= modifier_mask(m_display, XK_Super_L, Mod4Mask);
    if (modifiers & kKeyShift)
        mask |= ShiftMask;
    if (modifiers & kKeyAlt)
        mask |= modifier_mask(m_display, XK_Alt_L, Mod1Mask);
    if (modifiers & kKeyControl)
        mask |= ControlMask;
    return mask;
}

Result<void> KeyGrabber::grab(const GrabbedKey& key)
{
    std::lock_guard lock(m_mutex);
    // Latin letters and digits: the keysym is the lower-case character.
    char name[2] {char(key.key >= 'A' && key.key <= 'Z' ? key.key - 'A' + 'a' : key.key), 0};
    // Key '7' yields the name "7" and 'Q' yields "q"; a keysym with no key on the current keyboard
    // map gives keycode 0.
    KeySym keysym = XStringToKeysym(name);
    KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(m_display, keysym);
    if (!keycode)
        return make_error("the key has no key code on this display");
    unsigned mods = x_modifiers(key.modifiers);
    const unsigned locks[] {0, LockMask, m_num_lock_mask, LockMask | m_num_lock_mask};
    Window root = DefaultRootWindow(m_display);

    // Flushes earlier requests first, so their errors reach the old handler and are not blamed on
    // this grab.
    XSync(m_display, False);
    g_grab_display = m_display;
    g_grab_refused = false;
    g_previous_handler = XSetErrorHandler(on_x_error);
    for (unsigned extra : locks)
        XGrabKey(m_display, keycode, mods | extra, root, False, GrabModeAsync, GrabModeAsync);
    // This round trip makes the server's answer to all four grabs, including a BadAccess, reach
    // on_x_error before the flag is read.
    XSync(m_display, False);
    bool refused = g_grab_refused;
    if (refused) {
        // Leave nothing half-grabbed; ungrabbing only touches our own grabs.
        for (unsigned extra : locks)
            XUngrabKey(m_display, keycode, mods | extra, root);
        XSync(m_display, False);
    }
    XSetErrorHandler(g_previous_handler);
    g_grab_display = nullptr;

    if (refused)
        return make_error("the key combination is grabbed by another program");
    m_grabs.push_back({key, keycode, mods});
    // The round trips may have queued events the thread has not seen.
    wake();
    return {};
}

void KeyGrabber::run(std::stop_token stop)
{
    std::stop_callback on_stop(stop, [this] { wake(); });
    const int x_fd = ConnectionNumber(m_display);
    while (!stop.stop_requested()) {
        std::vector<std::pair<GrabbedKey, KeyState>> fired;
        {
            std::lock_guard lock(m_mutex);
            // XPending reads from the socket, and the mutex keeps it from interleaving with a
            // grab's requests on the same connection.
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type != KeyPress && event.type != KeyRelease)
                    continue;
                // Lock bits and the mouse-button bits above 0xff are dropped: Control with Caps
                // Lock and Num Lock on (ControlMask | LockMask | Mod2Mask) becomes ControlMask and
                // matches a Control grab.
                unsigned state = event.xkey.state & ~(LockMask | m_num_lock_mask) & 0xff;
                for (const Grab& g : m_grabs)
                    if (g.keycode == event.xkey.keycode && g.x_modifiers == state)
                        fired.emplace_back(g.key, event.type == KeyPress ? KeyState::Pressed : KeyState::Released);
            }
        }
        // The handler runs after the lock is released, so a slow handler does not hold up grab()
        // on the GUI thread.
        for (const auto& [key, state] : fired)
            m_handler(key, state);

        pollfd fds[2] {{x_fd, POLLIN, 0}, {m_wake_read, POLLIN, 0}};
        // Without a wake-up pipe the thread looks at the stop request now and
        // then instead.
        bool can_wake = m_wake_read >= 0;
        // With the pipe, poll waits without a timeout for X input or a wake-up; without it, poll
        // wakes every 100 ms so that a stop request is still noticed. Any poll failure other than
        // an interrupted call ends the thread.
        if (poll(fds, can_wake ? 2 : 1, can_wake ? -1 : 100) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(m_wake_read, drain, sizeof drain) > 0) { }
        }
    }
}

} // namespace vesko::platform
