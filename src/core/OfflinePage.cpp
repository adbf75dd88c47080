/*
 * When a web view's load fails for network reasons, shows the built-in start page in its place
 * under the failed address, then retries that address with growing delays. A network monitor
 * reporting the network as available triggers a retry at once. The state is attached to the view
 * and freed with it, which removes its timer and monitor handler. The commit of the substituted
 * page is skipped; any later commit counts as being online and resets the backoff.
 */
#include "core/OfflinePage.h"

#include "core/ShellScheme.h"
#include "core/Window.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>

namespace vesko::core {

namespace {

// One per web view; freed with it.
struct OfflineState {
    WebKitWebView* view = nullptr;
    const ConfigRecord* config = nullptr;  // holds the built-in start page
    RetryDelays delays;
    std::string failed_address;  // empty while the window is online
    // Zero means no retry has been scheduled since the window was last online.
    std::chrono::milliseconds delay {0};
    guint retry_source = 0;
    bool showing_page = false;   // the start page's own load is running
    gulong network_handler = 0;

    ~OfflineState()
    {
        if (retry_source)
            g_source_remove(retry_source);
        if (network_handler)
            g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler);
    }

    void cancel_retry()
    {
        if (retry_source)
            g_source_remove(retry_source);
        retry_source = 0;
    }

    void retry_now()
    {
        cancel_retry();
        if (!failed_address.empty())
            webkit_web_view_load_uri(view, failed_address.c_str());
    }

    void schedule_retry()
    {
        cancel_retry();
        // With first 1000 ms and max 30000 ms, the delays run 1000, 2000, 4000, 8000, 16000, then
        // 30000 (32000 clamped) for every later retry.
        delay = delay.count() == 0 ? delays.first : next_retry_delay(delay, delays);
        // The timer gets a raw pointer to this; the destructor removes the source, so the callback
        // never sees a freed state.
        retry_source = g_timeout_add(guint(delay.count()), on_retry, this);
    }

    static gboolean on_retry(gpointer data) noexcept
    {
        auto* state = static_cast<OfflineState*>(data);
        // Zeroed because returning G_SOURCE_REMOVE ends the source, and a later cancel_retry must
        // not remove an id that is already gone.
        state->retry_source = 0;
        state->retry_now();
        return G_SOURCE_REMOVE;
    }
};

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, char* failing_uri, GError* error, gpointer data) noexcept
{
    auto* state = static_cast<OfflineState*>(data);
    // FALSE leaves the failure to WebKit's default handling; TRUE below marks it handled.
    if (!is_unreachable_error(error) || !failing_uri)
        return FALSE;
    // Decompressed only when it is needed: most windows never show it.
    auto page = serve_shell_path(*state->config, "/");
    if (!page)
        return FALSE;
    state->failed_address = failing_uri;
    state->showing_page = true;
    // The failed address stays the page's address, so that Reload, Copy Link
    // and Open in Browser act on the workspace rather than on a shell page.
    webkit_web_view_load_alternate_html(view, page->c_str(), failing_uri, failing_uri);
    state->schedule_retry();
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept
{
    auto* state = static_cast<OfflineState*>(data);
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    // The substituted page's own commit is not a recovery, so it only clears the flag.
    if (state->showing_page) {
        state->showing_page = false;
        return;
    }
    // A page arrived from the network: the window is online again.
    state->failed_address.clear();
    state->delay = std::chrono::milliseconds(0);
    state->cancel_retry();
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) noexcept
{
    auto* state = static_cast<OfflineState*>(data);
    // Acts only while a retry is pending, that is, while the window is offline.
    if (available && state->retry_source)
        state->retry_now();
}

} // namespace

std::chrono::milliseconds next_retry_delay(std::chrono::milliseconds previous, const RetryDelays& delays)
{
    // The clamp also lifts a doubled value below first; a previous of 0 gives first.
    return std::clamp(previous * 2, delays.first, delays.max);
}

bool is_unreachable_error(const GError* error)
{
    if (!error)
        return false;
    // Only the generic and transport network failures count; other WebKit network errors are left
    // alone.
    if (error->domain == WEBKIT_NETWORK_ERROR)
        return error->code == WEBKIT_NETWORK_ERROR_FAILED || error->code == WEBKIT_NETWORK_ERROR_TRANSPORT;
    if (error->domain == G_RESOLVER_ERROR)
        return true;
    // A cancelled load, such as one replaced by another navigation, never shows the page.
    if (error->domain == G_IO_ERROR)
        return error->code != G_IO_ERROR_CANCELLED;
    return false;
}

void install_offline_page(Window& window, const ConfigRecord& config, RetryDelays delays)
{
    auto* state = new OfflineState;
    state->view = window.web_view();
    state->config = &config;
    state->delays = delays;
    // The destroy function deletes the state when the view is finalized or the key is set again.
    g_object_set_data_full(G_OBJECT(state->view), "vesko-offline-page", state,
        +[](gpointer data) noexcept { delete static_cast<OfflineState*>(data); });
    g_signal_connect(state->view, "load-failed", G_CALLBACK(on_load_failed), state);
    g_signal_connect(state->view, "load-changed", G_CALLBACK(on_load_changed), state);
    // The monitor is the process-wide default and outlives the view, so the handler id is kept for
    // the destructor to disconnect.
    state->network_handler = g_signal_connect(g_network_monitor_get_default(), "network-changed",
        G_CALLBACK(on_network_changed), state);
}

} // namespace vesko::core
