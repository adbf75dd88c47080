// Makes one tray indicator the way the shell does, lets the main loop run its
// callbacks for a moment, and removes it: a program for IndicatorMemoryTest
// to run under valgrind.
#include "platform/AppIndicator.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    using namespace vesko::platform;
    gtk_init(&argc, &argv);
    auto library = IndicatorLibrary::load(kIndicatorLibraries);
    if (!library) {
        std::fprintf(stderr, "%s\n", library.error().message.c_str());
        return 2;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "vesko-indicator-probeXXXXXX").string();
    if (!g_mkdtemp(dir.data()))
        return 2;
    GtkWidget* menu = g_object_ref_sink(gtk_menu_new());
    auto indicator = Indicator::create(*library, "vesko-tray-probe", dir, "icon", GTK_MENU(menu));
    if (!indicator) {
        std::fprintf(stderr, "%s\n", indicator.error().message.c_str());
        return 2;
    }
    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(500, [](gpointer data) { return g_main_loop_quit(static_cast<GMainLoop*>(data)), G_SOURCE_REMOVE; },
        loop);
    g_main_loop_run(loop);
    indicator->reset();
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    std::filesystem::remove_all(dir);
    return 0;
}
