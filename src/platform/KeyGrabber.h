#pragma once

// System-wide key grabs on the X11 display. The grabber has its own X
// connection and a thread of its own that waits for grabbed key presses and
// reports them to a handler on that thread. A grab that the X server refuses
// (another client holds the combination) is reported as an error and leaves
// the other grabs working. The thread stops when the grabber is destroyed.

#include "core/Result.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

struct _XDisplay;

namespace vesko::platform {

enum KeyModifier : unsigned {
    kKeySuper = 1u << 0,
    kKeyShift = 1u << 1,
    kKeyAlt = 1u << 2,
    kKeyControl = 1u << 3,
};

// A set of modifiers and one key: 'A'..'Z' or '0'..'9'.
struct GrabbedKey {
    unsigned modifiers = 0;
    char key = 0;
    bool operator==(const GrabbedKey&) const = default;
};

enum class KeyState { Pressed, Released };

class KeyGrabber {
public:
    // Called on the grab thread.
    using Handler = std::function<void(const GrabbedKey&, KeyState)>;

    // Opens a connection to the default display; an error when there is none.
    [[nodiscard]] static Result<std::unique_ptr<KeyGrabber>> start(Handler handler);
    ~KeyGrabber();
    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;

    // Grabs `key` with every combination of Caps Lock and Num Lock added, so
    // that neither lock defeats the shortcut. Blocks for one round trip. Call
    // it on the GUI thread: it borrows Xlib's process-wide error handler.
    [[nodiscard]] Result<void> grab(const GrabbedKey& key);

private:
    struct Grab {
        GrabbedKey key;
        unsigned keycode;
        unsigned x_modifiers;
    };

    KeyGrabber(_XDisplay* display, Handler handler);
    void run(std::stop_token stop);
    void wake();
    unsigned x_modifiers(unsigned modifiers) const;

    _XDisplay* m_display;
    Handler m_handler;
    unsigned m_num_lock_mask = 0;
    int m_wake_read = -1;
    int m_wake_write = -1;
    // Guards every Xlib call on m_display and the grab list.
    std::mutex m_mutex;
    std::vector<Grab> m_grabs;
    std::jthread m_thread;  // last: stops and joins before the rest goes
};

} // namespace vesko::platform
