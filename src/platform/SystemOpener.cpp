#include "platform/SystemOpener.h"

#include <gio/gio.h>

#include <string>

namespace vesko::platform {

void open_with_system(std::string_view address)
{
    std::string uri(address);
    // Asynchronous, so a slow or missing handler never stalls the main loop;
    // the callback only releases the error.
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer) noexcept {
            g_autoptr(GError) error = nullptr;
            (void)g_app_info_launch_default_for_uri_finish(result, &error);
        },
        nullptr);
}

} // namespace vesko::platform
