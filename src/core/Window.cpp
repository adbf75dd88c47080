/*
 * Wraps the GTK and WebKit calls behind a shell window, converting between GTK's logical pixels
 * and the physical pixels used elsewhere. Getters multiply by the window's scale factor and
 * setters divide by it. Before the toplevel has a GdkWindow, the queries fall back to GTK's own
 * stored size and position.
 */
#include "core/Window.h"

namespace vesko::core {

namespace {

// A window without a GdkWindow reports an empty state, so it reads as neither minimised nor
// fullscreen.
GdkWindowState gdk_state(GtkWindow* window)
{
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

} // namespace

std::vector<Monitor> monitors()
{
    std::vector<Monitor> result;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return result;
    // Each monitor is scaled by its own factor: a 1920x1080 logical monitor at scale 2 is reported
    // as 3840x2160 at scale 2.0.
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle rect;
        gdk_monitor_get_geometry(monitor, &rect);
        int scale = gdk_monitor_get_scale_factor(monitor);
        const char* model = gdk_monitor_get_model(monitor);
        // A monitor without a model name gets an empty name.
        result.push_back({model ? model : "", {rect.x * scale, rect.y * scale},
            {unsigned(rect.width * scale), unsigned(rect.height * scale)}, double(scale)});
    }
    return result;
}

// The GTK and WebKit pointers are stored as given; no reference is taken here.
Window::Window(std::string label, GtkWindow* window, WebKitWebView* web_view, GtkBox* menu_bar_slot)
    : m_label(std::move(label)), m_window(window), m_web_view(web_view), m_menu_bar_slot(menu_bar_slot)
{
}

std::string Window::title() const
{
    const char* title = gtk_window_get_title(m_window);
    return title ? title : "";
}

int Window::scale_factor() const
{
    return gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
}

Result<Size> Window::inner_size() const
{
    int width = 0, height = 0;
    gtk_window_get_size(m_window, &width, &height);
    int scale = scale_factor();
    return Size{unsigned(width * scale), unsigned(height * scale)};
}

Result<Size> Window::outer_size() const
{
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
    // Without a GdkWindow there are no frame extents, so the size without decorations stands in.
    if (!gdk)
        return inner_size();
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    int scale = scale_factor();
    return Size{unsigned(frame.width * scale), unsigned(frame.height * scale)};
}

Result<Position> Window::inner_position() const
{
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
    // Without a GdkWindow there is no screen origin, so the outer position stands in.
    if (!gdk)
        return outer_position();
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    int scale = scale_factor();
    return Position{x * scale, y * scale};
}

Result<Position> Window::outer_position() const
{
    int scale = scale_factor();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
    // A hidden window takes the same path as one with no GdkWindow, reading GTK's stored position
    // rather than frame extents.
    if (!gdk || !gtk_widget_get_visible(GTK_WIDGET(m_window))) {
        // Not on screen yet: the position the window will be placed at.
        int x = 0, y = 0;
        gtk_window_get_position(m_window, &x, &y);
        return Position{x * scale, y * scale};
    }
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return Position{frame.x * scale, frame.y * scale};
}

bool Window::is_maximized() const
{
    return gtk_window_is_maximized(m_window);
}

bool Window::is_minimized() const
{
    return gdk_state(m_window) & GDK_WINDOW_STATE_ICONIFIED;
}

bool Window::is_fullscreen() const
{
    return gdk_state(m_window) & GDK_WINDOW_STATE_FULLSCREEN;
}

bool Window::is_decorated() const
{
    return gtk_window_get_decorated(m_window);
}

bool Window::is_visible() const
{
    return gtk_widget_get_visible(GTK_WIDGET(m_window));
}

bool Window::is_focused() const
{
    return gtk_window_is_active(m_window);
}

bool Window::is_resizable() const
{
    return gtk_window_get_resizable(m_window);
}

std::string Window::url() const
{
    const char* uri = webkit_web_view_get_uri(m_web_view);
    return uri ? uri : "";
}

void Window::set_decorated(bool decorated)
{
    gtk_window_set_decorated(m_window, decorated);
}

void Window::set_outer_position(Position position)
{
    int scale = scale_factor();
    // Division truncates: at scale 2, a physical x of 101 becomes logical 50, which reads back as
    // 100.
    gtk_window_move(m_window, position.x / scale, position.y / scale);
}

void Window::set_inner_size(Size size)
{
    int scale = scale_factor();
    // Each side is clamped to at least one logical pixel: a width of 1 at scale 2 divides to 0 and
    // is raised to 1.
    gtk_window_resize(m_window, std::max(1, int(size.width) / scale), std::max(1, int(size.height) / scale));
}

void Window::maximize()
{
    gtk_window_maximize(m_window);
}

void Window::unmaximize()
{
    gtk_window_unmaximize(m_window);
}

void Window::minimize()
{
    gtk_window_iconify(m_window);
}

void Window::unminimize()
{
    gtk_window_deiconify(m_window);
}

void Window::set_fullscreen(bool fullscreen)
{
    if (fullscreen)
        gtk_window_fullscreen(m_window);
    else
        gtk_window_unfullscreen(m_window);
}

void Window::show()
{
    gtk_widget_show(GTK_WIDGET(m_window));
}

void Window::hide()
{
    gtk_widget_hide(GTK_WIDGET(m_window));
}

void Window::focus()
{
    // gtk_window_present also raises the window, not just focusing it.
    gtk_window_present(m_window);
}

void Window::close()
{
    gtk_window_close(m_window);
}

} // namespace vesko::core
