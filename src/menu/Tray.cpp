/*
 * Creates the tray indicator: renders a menu from the tray model, writes the configured window
 * icon as a PNG into a new temporary directory, and hands that directory, the file stem and the
 * menu to the indicator. The application then owns the TrayIcon, and an exit cleanup holding only
 * a weak pointer removes the indicator and the icon directory; the destructor repeats that removal
 * and also destroys the menu.
 */
#include "menu/Tray.h"

#include "core/Application.h"
#include "core/Fatal.h"
#include "menu/Actions.h"
#include "menu/MenuTree.h"

#include <string>

namespace vesko::menu {

namespace {

// Writes the window icon as a PNG into a fresh private directory.
Result<std::filesystem::path> write_icon(const core::ConfigRecord& config)
{
    const auto& icon = config.default_window_icon;
    g_autoptr(GBytes) pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    // The bytes are read as 8-bit RGBA rows of width*4 bytes, so a 16-pixel-wide icon needs 64
    // bytes per row.
    g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
        icon.height, icon.width * 4);
    g_autoptr(GError) error = nullptr;
    // g_dir_make_tmp creates the directory with mode 0700.
    g_autofree char* dir = g_dir_make_tmp("vesko-tray-XXXXXX", &error);
    if (!dir)
        return make_error(std::string("tray icon directory: ") + error->message);
    std::filesystem::path file = std::filesystem::path(dir) / (std::string(kTrayId) + ".png");
    if (!gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr)) {
        std::error_code ignored;
        // Removes the fresh directory so a failed save leaves nothing behind.
        std::filesystem::remove_all(dir, ignored);
        return make_error(std::string("tray icon file: ") + error->message);
    }
    return file;
}

} // namespace

GtkMenu* render_tray_menu(core::AppHandle app)
{
    GtkWidget* menu = gtk_menu_new();
    for (const ActionItem& action : build_tray_menu()) {
        GtkWidget* item = gtk_menu_item_new_with_label(action.label.c_str());
        connect_action(item, app, action.id);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    // Sinking takes the floating reference as the caller's own; the TrayIcon destructor releases
    // it.
    return GTK_MENU(g_object_ref_sink(menu));
}

TrayIcon::~TrayIcon()
{
    remove();
    if (m_menu) {
        gtk_widget_destroy(GTK_WIDGET(m_menu));
        g_object_unref(m_menu);
    }
}

void TrayIcon::remove()
{
    m_indicator.reset();
    if (!m_icon_file.empty()) {
        std::error_code ignored;
        // Deletes the whole directory, which holds only the icon; clearing the path makes a second
        // call do nothing.
        std::filesystem::remove_all(m_icon_file.parent_path(), ignored);
        m_icon_file.clear();
    }
}

Result<void> build_tray_icon(core::Application& app)
{
    auto library = platform::IndicatorLibrary::load(platform::kIndicatorLibraries);
    if (!library)
        core::fatal(library.error().message);
    return build_tray_icon(app, *library);
}

Result<void> build_tray_icon(core::Application& app, std::shared_ptr<platform::IndicatorLibrary> library)
{
    // Built with new because the constructor is private and make_shared cannot reach it.
    auto tray = std::shared_ptr<TrayIcon>(new TrayIcon());
    tray->m_menu = render_tray_menu(app.handle());
    auto file = write_icon(app.config());
    // On either failure the partly built tray is released here, and its destructor destroys the
    // menu and any icon directory already recorded.
    if (!file)
        return tl::unexpected(file.error());
    tray->m_icon_file = *file;
    auto indicator = platform::Indicator::create(std::move(library), std::string("vesko-tray-") + kTrayId,
        file->parent_path().string(), file->stem().string(), tray->m_menu);
    if (!indicator)
        return tl::unexpected(indicator.error());
    tray->m_indicator = std::move(*indicator);
    app.manage(tray);
    app.add_exit_cleanup([weak = std::weak_ptr<TrayIcon>(tray)] {
        if (auto t = weak.lock())
            t->remove();
    });
    return {};
}

} // namespace vesko::menu
