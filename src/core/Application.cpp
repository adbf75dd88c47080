#include "core/Application.h"

#include "core/Fatal.h"
#include "core/MainThread.h"
#include "core/ShellScheme.h"

#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace vesko::core {

// Per-window bookkeeping: the window and what its last configure event showed,
// so that moves and resizes are reported only when they happened.
struct Application::WindowSlot {
    Application* app;
    std::unique_ptr<Window> window;
    std::optional<Position> last_position;
    std::optional<Size> last_size;
};

Application::Application(ConfigRecord config, std::vector<std::string> arguments)
    : m_config(std::move(config)), m_arguments(std::move(arguments))
{
}

Application::~Application()
{
    // Windows outlive the loop only in tests that build several applications
    // in one process; they must not call back into a destroyed one.
    for (const auto& slot : m_windows) {
        g_signal_handlers_disconnect_by_data(slot->window->gtk_window(), slot.get());
        gtk_widget_destroy(GTK_WIDGET(slot->window->gtk_window()));
    }
    m_windows.clear();
    remove_end_signals();
    if (m_loop)
        g_main_loop_unref(m_loop);
}

void Application::add_core_service(std::unique_ptr<Service> service)
{
    m_services.insert(m_services.begin() + std::ptrdiff_t(m_core_service_count++), std::move(service));
}

void Application::add_service(std::unique_ptr<Service> service)
{
    m_services.push_back(std::move(service));
}

Service* Application::service(std::string_view service_namespace) const
{
    for (const auto& s : m_services)
        if (s->service_namespace() == service_namespace)
            return s.get();
    return nullptr;
}

Result<void> Application::start()
{
    mark_main_thread();
    // Ctrl+C in a terminal, a session's SIGTERM at log-out or a hang-up end
    // the run like the last window closing does, so services still save
    // their state. The loop's own signal sources run the handler on the main
    // thread, where the exit sequence may touch windows; installed before any
    // window exists, so a signal during start-up ends the run as soon as the
    // loop turns.
    for (int end_signal : {SIGTERM, SIGINT, SIGHUP})
        m_signal_sources.push_back(g_unix_signal_add(end_signal, on_end_signal, this));
    if (!gtk_init_check(nullptr, nullptr))
        fatal("Failed to initialize gtk backend!");

    const auto& icon = m_config.default_window_icon;
    g_autoptr(GBytes) pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
        icon.height, icon.width * 4);
    gtk_window_set_default_icon(pixbuf);

    for (const auto& s : m_services) {
        auto result = s->init(handle(), m_config.settings_for(s->service_namespace()));
        if (!result)
            return result;
    }
    // After the services' hooks: a later launch ends in the single-instance
    // hook, and a web context would already have started a network process
    // that outlives it and opens the running instance's cookie store. No
    // hook needs the context; windows do, and they come with the set-up.
    create_web_context();
    if (m_setup)
        return m_setup(*this);
    return {};
}

void Application::create_web_context()
{
    // Cookies and site data persist under the user's data directory, so that
    // the user stays signed in across runs.
    g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), m_config.identifier.c_str(), nullptr);
    g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), m_config.identifier.c_str(), nullptr);
    g_autoptr(WebKitWebsiteDataManager) data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    m_web_context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(data_manager));
    g_autofree char* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager),
        cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    register_shell_scheme(m_web_context.get(), m_config);
}

int Application::run()
{
    if (!m_loop)
        m_loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(m_loop);
    remove_end_signals();

    for (const auto& s : m_services)
        s->on_exit(handle());
    run_exit_cleanup();
    return m_exit_status;
}

int Application::run_application()
{
    if (auto started = start(); !started)
        fatal("error while running " + m_config.product_name + ": " + started.error().message);
    return run();
}

void Application::request_exit(int status)
{
    m_exit_status = status;
    if (!m_loop)
        m_loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_quit(m_loop);
}

void Application::remove_end_signals()
{
    for (guint source : m_signal_sources)
        g_source_remove(source);
    m_signal_sources.clear();
}

gboolean Application::on_end_signal(gpointer data) noexcept
{
    static_cast<Application*>(data)->request_exit(0);
    return G_SOURCE_CONTINUE;
}

void Application::run_exit_cleanup()
{
    if (m_cleaned_up)
        return;
    m_cleaned_up = true;
    for (auto& cleanup : m_exit_cleanups)
        cleanup();
}

Result<Window*> Application::create_window(const std::string& label, const std::string& address)
{
    if (window(label))
        return make_error("a window with the label `" + label + "` already exists");

    GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(toplevel), kWindowTitle);
    gtk_window_set_default_size(GTK_WINDOW(toplevel), int(kWindowSize.width), int(kWindowSize.height));
    GdkGeometry hints {};
    hints.min_width = int(kWindowMinSize.width);
    hints.min_height = int(kWindowMinSize.height);
    gtk_window_set_geometry_hints(GTK_WINDOW(toplevel), nullptr, &hints, GDK_HINT_MIN_SIZE);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* menu_slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    GtkWidget* web_view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context.get(),
        "user-content-manager", content, nullptr));
    gtk_box_pack_start(GTK_BOX(box), menu_slot, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), web_view, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(toplevel), box);
    gtk_widget_show_all(box);

    auto slot = std::make_unique<WindowSlot>();
    slot->app = this;
    slot->window = std::make_unique<Window>(label, GTK_WINDOW(toplevel), WEBKIT_WEB_VIEW(web_view), GTK_BOX(menu_slot));
    Window& created = *slot->window;
    g_signal_connect(toplevel, "delete-event", G_CALLBACK(on_delete_event), slot.get());
    g_signal_connect(toplevel, "configure-event", G_CALLBACK(on_configure_event), slot.get());
    g_signal_connect(toplevel, "focus-in-event", G_CALLBACK(on_focus_event), slot.get());
    g_signal_connect(toplevel, "focus-out-event", G_CALLBACK(on_focus_event), slot.get());
    g_signal_connect(toplevel, "destroy", G_CALLBACK(on_destroy), slot.get());
    m_windows.push_back(std::move(slot));

    for (auto& hook : m_webview_hooks)
        hook(created);
    for (const auto& s : m_services)
        s->on_window_created(handle(), created);

    webkit_web_view_load_uri(created.web_view(), address.c_str());
    created.show();
    created.focus();
    return &created;
}

Window* Application::window(std::string_view label) const
{
    for (const auto& slot : m_windows)
        if (slot->window->label() == label)
            return slot->window.get();
    return nullptr;
}

std::vector<Window*> Application::windows() const
{
    std::vector<Window*> all;
    for (const auto& slot : m_windows)
        all.push_back(slot->window.get());
    return all;
}

void Application::dispatch_window_event(Window& window, const WindowEvent& event)
{
    for (const auto& s : m_services)
        s->on_window_event(handle(), window, event);
}

gboolean Application::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) noexcept
{
    auto* slot = static_cast<WindowSlot*>(data);
    slot->app->dispatch_window_event(*slot->window, {WindowEventKind::CloseRequested});
    return FALSE;  // Closing destroys the window; nothing refuses it.
}

gboolean Application::on_configure_event(GtkWidget*, GdkEvent*, gpointer data) noexcept
{
    auto* slot = static_cast<WindowSlot*>(data);
    Window& window = *slot->window;
    auto position = window.outer_position();
    auto size = window.inner_size();
    if (position && *position != slot->last_position) {
        slot->last_position = *position;
        slot->app->dispatch_window_event(window, {WindowEventKind::Moved, position->x, position->y});
    }
    if (size && *size != slot->last_size) {
        slot->last_size = *size;
        slot->app->dispatch_window_event(window,
            {WindowEventKind::Resized, 0, 0, int(size->width), int(size->height)});
    }
    return FALSE;
}

gboolean Application::on_focus_event(GtkWidget*, GdkEventFocus* event, gpointer data) noexcept
{
    auto* slot = static_cast<WindowSlot*>(data);
    slot->app->dispatch_window_event(*slot->window,
        {event->in ? WindowEventKind::Focused : WindowEventKind::Unfocused});
    return FALSE;
}

void Application::on_destroy(GtkWidget* widget, gpointer data) noexcept
{
    auto* slot = static_cast<WindowSlot*>(data);
    Application* app = slot->app;
    app->dispatch_window_event(*slot->window, {WindowEventKind::Destroyed});
    app->forget_window(GTK_WINDOW(widget));
    if (app->m_windows.empty())
        app->request_exit(0);
}

void Application::forget_window(GtkWindow* window)
{
    std::erase_if(m_windows, [&](const auto& slot) { return slot->window->gtk_window() == window; });
}

} // namespace vesko::core
