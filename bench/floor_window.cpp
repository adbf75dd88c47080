// The floor of the start-up benchmark: the least a WebKitGTK window program
// does to show a page. One window of the shell's size, one web view with
// persistent website data as the shell has, loading VESKO_DESKTOP_URL.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    const char* address = std::getenv("VESKO_DESKTOP_URL");
    g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), "floor-window", nullptr);
    g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), "floor-window", nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address ? address : "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
