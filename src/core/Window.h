#pragma once

// One shell window: a GTK toplevel holding a menu-bar slot above a web view.
// The application's registry owns it; it is deleted when GTK destroys the
// toplevel. Geometry is in physical pixels (logical pixels x scale factor).

#include "core/Result.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace vesko::core {

enum class WindowEventKind { Moved, Resized, CloseRequested, Destroyed, Focused, Unfocused };

struct WindowEvent {
    WindowEventKind kind;
    int x = 0;  // Moved: new outer position
    int y = 0;
    int width = 0;  // Resized: new inner size
    int height = 0;
};

struct Position {
    int x = 0;
    int y = 0;
    bool operator==(const Position&) const = default;
};

struct Size {
    unsigned width = 0;
    unsigned height = 0;
    bool operator==(const Size&) const = default;
};

struct Monitor {
    std::string name;
    Position position;  // physical pixels
    Size size;
    double scale_factor = 1;
};

// The monitors of the default display.
std::vector<Monitor> monitors();

class Window {
public:
    Window(std::string label, GtkWindow* window, WebKitWebView* web_view, GtkBox* menu_bar_slot);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return m_label; }
    GtkWindow* gtk_window() const { return m_window; }
    WebKitWebView* web_view() const { return m_web_view; }
    // Where the menu bar goes, above the web view.
    GtkBox* menu_bar_slot() const { return m_menu_bar_slot; }

    std::string title() const;
    int scale_factor() const;
    Result<Size> inner_size() const;
    Result<Size> outer_size() const;
    Result<Position> inner_position() const;
    Result<Position> outer_position() const;
    bool is_maximized() const;
    bool is_minimized() const;
    bool is_fullscreen() const;
    bool is_decorated() const;
    bool is_visible() const;
    bool is_focused() const;
    bool is_resizable() const;
    std::string url() const;

    void set_decorated(bool decorated);
    void set_outer_position(Position position);
    void set_inner_size(Size size);
    void maximize();
    void unmaximize();
    void minimize();
    void unminimize();
    void set_fullscreen(bool fullscreen);
    void show();
    void hide();
    void focus();
    // Asks the window to close, as the user's close button does.
    void close();

private:
    std::string m_label;
    GtkWindow* m_window;
    WebKitWebView* m_web_view;
    GtkBox* m_menu_bar_slot;
};

} // namespace vesko::core
