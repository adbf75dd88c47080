/*
 * Keeps the bridge's per-application and per-web-view state and hooks it into the application.
 * install() creates the BridgeState with a fresh invoke key, hands it to the application,
 * registers the two core services, and adds a web-view hook and an exit clean-up that reach the
 * state only through a weak pointer. For each new web view, prepare() creates its PageState, adds
 * the page scripts and message handler, and connects signals that reset the page on each committed
 * document and close it when the view is destroyed.
 */
#include "bridge/Bridge.h"

#include "bridge/BridgeState.h"
#include "bridge/Events.h"
#include "bridge/InvokeKey.h"
#include "bridge/MessageTransport.h"
#include "bridge/PageScripts.h"
#include "bridge/SchemeTransport.h"

namespace vesko::bridge {

namespace {

// What a web view's signal handlers hold: the bridge weakly, since a web view
// may outlive the application object in tests and at exit.
struct ViewLink {
    std::weak_ptr<BridgeState> bridge;
    WebKitWebView* view;
};

// The closure-notify for each connection: each of the two connections in prepare() owns its own
// ViewLink, which is freed when that handler goes away.
void delete_view_link(gpointer data, GClosure*) noexcept
{
    delete static_cast<ViewLink*>(data);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept
{
    // Only a commit starts a new document; started, redirected and finished loads reset nothing.
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto* link = static_cast<ViewLink*>(data);
    if (auto bridge = link->bridge.lock())
        if (auto page = bridge->page(link->view))
            page->begin_document(bridge->app()->events());
}

void on_destroy(GtkWidget*, gpointer data) noexcept
{
    auto* link = static_cast<ViewLink*>(data);
    if (auto bridge = link->bridge.lock())
        bridge->forget(link->view);
}

} // namespace

PageState::PageState(WebKitWebView* view, std::string label) : m_view(view), m_label(std::move(label)) { }

void PageState::begin_document(core::EventBus& events)
{
    // Bumping the counter turns any later evaluate() for the old number into a no-op; the queue,
    // the channels and this page's event listeners are dropped along with it.
    ++m_document;
    m_queue.clear();
    m_channels.clear();
    events.remove_owner(this);
    m_listeners.clear();
}

void PageState::close(core::EventBus& events)
{
    // Resetting first drops the listeners and queued values before the resources close and the
    // view pointer is cleared; after that, closed() is true and evaluate() does nothing.
    begin_document(events);
    m_resources->close_all(true);
    m_view = nullptr;
}

void PageState::evaluate(std::uint64_t document, const std::string& script) const
{
    if (closed() || document != m_document)
        return;
    webkit_web_view_evaluate_javascript(m_view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
        nullptr, nullptr);
}

std::uint32_t PageState::enqueue(core::Payload value, std::string origin)
{
    std::uint32_t id = m_next_queue_id++;
    // Zero is never handed out, and once the counter wraps past 2^32, ids still waiting in the
    // queue are skipped.
    while (id == 0 || m_queue.contains(id))
        id = m_next_queue_id++;
    m_queue.emplace(id, Queued {std::move(value), std::move(origin)});
    return id;
}

Result<core::Payload> PageState::take(std::uint32_t id, std::string_view origin)
{
    auto it = m_queue.find(id);
    // Another origin's value reads as absent: a frame of one origin must not
    // collect what the shell queued for a frame of another.
    if (it == m_queue.end() || it->second.origin != origin)
        return make_error("no queued value under channel id " + std::to_string(id));
    core::Payload value = std::move(it->second.value);
    // Erasing makes each value collectable only once; a second take of the same id fails like an
    // unknown one.
    m_queue.erase(it);
    return value;
}

std::shared_ptr<ChannelState> PageState::channel(const std::shared_ptr<PageState>& self, std::uint32_t callback_id,
    std::string origin)
{
    // operator[] inserts an empty pointer for a new id, which is filled below. A known id returns
    // its existing state and keeps its origin, even if a later caller passes another.
    auto& state = m_channels[callback_id];
    if (!state) {
        state = std::make_shared<ChannelState>();
        state->callback_id = callback_id;
        state->page = self;
        state->document = m_document;
        state->origin = std::move(origin);
    }
    return state;
}

BridgeState::BridgeState(core::AppHandle app, std::string invoke_key)
    : m_app(app), m_invoke_key(std::move(invoke_key))
{
}

void BridgeState::prepare(core::Window& window)
{
    WebKitWebView* view = window.web_view();
    WebKitWebContext* context = webkit_web_view_get_context(view);
    // insert() reports true only for a context not seen before, so web views that share a context
    // register the scheme once.
    if (m_contexts.insert(context).second)
        register_bridge_scheme(context, weak_from_this());

    m_pages[view] = std::make_shared<PageState>(view, window.label());
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    add_page_scripts(content, m_invoke_key, window.label(), m_app->services());
    connect_message_handler(content, weak_from_this(), view);

    g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new ViewLink {weak_from_this(), view},
        delete_view_link, GConnectFlags(0));
    g_signal_connect_data(view, "destroy", G_CALLBACK(on_destroy), new ViewLink {weak_from_this(), view},
        delete_view_link, GConnectFlags(0));
}

std::shared_ptr<PageState> BridgeState::page(WebKitWebView* view) const
{
    auto it = m_pages.find(view);
    return it == m_pages.end() ? nullptr : it->second;
}

std::shared_ptr<PageState> BridgeState::page(std::string_view webview_label) const
{
    for (const auto& [view, page] : m_pages)
        if (page->label() == webview_label)
            return page;
    return nullptr;
}

void BridgeState::forget(WebKitWebView* view)
{
    // Extracting before closing means page(view) returns null from then on.
    auto node = m_pages.extract(view);
    if (!node.empty())
        node.mapped()->close(m_app->events());
}

void BridgeState::release_resources()
{
    for (const auto& [view, page] : m_pages)
        page->resources()->close_all();
}

std::shared_ptr<BridgeState> bridge_of(const core::Application& app)
{
    return app.state<BridgeState>();
}

void install(core::Application& app)
{
    // The key exists before any window does, and a failing random source ends
    // start-up here.
    auto bridge = std::make_shared<BridgeState>(app.handle(), generate_invoke_key());
    app.manage(bridge);
    app.add_core_service(make_resources_service());
    app.add_core_service(make_event_service());

    std::weak_ptr<BridgeState> weak = bridge;
    // The weak capture keeps the application's hooks from holding the bridge alive; once the
    // bridge is gone, the hook does nothing.
    app.add_webview_hook([weak](core::Window& window) {
        if (auto bridge = weak.lock())
            bridge->prepare(window);
    });
    app.add_exit_cleanup([weak] {
        if (auto bridge = weak.lock())
            bridge->release_resources();
    });
}

std::string invoke_key(const core::Application& app)
{
    auto bridge = bridge_of(app);
    return bridge ? bridge->invoke_key() : std::string();
}

} // namespace vesko::bridge
