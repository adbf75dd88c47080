/*
 * Answers whether the X server's input focus lies on a toplevel or on one of its descendants, by
 * walking up from the focused window. Displays that are not X11 fall back to GTK's own active
 * flag. X errors raised during the walk are trapped and turned into no answer.
 */
#include "platform/X11Focus.h"

#include <gdk/gdkx.h>

namespace vesko::platform {

std::optional<bool> has_input_focus(GtkWindow* window)
{
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (!native)
        return std::nullopt;
    GdkDisplay* display = gdk_window_get_display(native);
    if (!GDK_IS_X11_DISPLAY(display))
        return gtk_window_is_active(window);

    Display* x = gdk_x11_display_get_xdisplay(display);
    ::Window toplevel = gdk_x11_window_get_xid(native);
    ::Window focus = None;
    int revert = 0;
    gdk_x11_display_error_trap_push(display);
    XGetInputFocus(x, &focus, &revert);
    // The focus may sit on a child of the toplevel; walk up to the root.
    bool inside = false;
    // None and PointerRoot mean no window holds the focus, and 64 levels bound the walk.
    for (int depth = 0; focus != None && focus != PointerRoot && depth < 64; ++depth) {
        if (focus == toplevel) {
            inside = true;
            break;
        }
        ::Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x, focus, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        // Reaching a direct child of the root without meeting the toplevel means the focus is
        // elsewhere.
        if (parent == root)
            break;
        focus = parent;
    }
    // A window destroyed during the walk raises an X error, so the answer is unknown.
    if (gdk_x11_display_error_trap_pop(display))
        return std::nullopt;
    return inside;
}

} // namespace vesko::platform
