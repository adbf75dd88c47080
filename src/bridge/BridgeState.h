#pragma once

// What the bridge keeps: for the application, the invoke key and one
// PageState per shell web view; for each web view, which top-level document
// it shows and what that document registered (queued answers, channels,
// event listeners), and its resource table. Main thread only, except where a
// member says otherwise. The transports, dispatch, channels and the core
// services reach it through bridge_of(app).

#include "bridge/CallReader.h"
#include "bridge/Resources.h"
#include "core/Application.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace vesko::bridge {

// Answers and channel messages up to these sizes are written into the page
// script itself; larger ones wait in the queue for a fetch.
inline constexpr std::size_t kMaxInlineJson = 8191;
inline constexpr std::size_t kMaxInlineBytes = 1023;

// The frame marker (kFrameHeader) is "top" for the top-level document. Only
// that document can be reached by the scripts the shell runs, so only it may
// receive events and channel messages.
inline constexpr std::string_view kTopFrame = "top";

class PageState;

// One channel of one document, shared by every Channel copy that names it, so
// the index keeps counting across calls that pass the same channel.
struct ChannelState {
    std::mutex mutex;  // held while a message takes its index and is posted
    std::uint32_t callback_id = 0;
    std::uint32_t next_index = 0;
    std::weak_ptr<PageState> page;
    std::uint64_t document = 0;
    std::string origin;
};

class PageState {
public:
    PageState(WebKitWebView* view, std::string label);

    WebKitWebView* view() const { return m_view; }
    const std::string& label() const { return m_label; }
    std::uint64_t document() const { return m_document; }
    bool closed() const { return m_view == nullptr; }
    // Safe from any thread once obtained.
    const std::shared_ptr<ResourceTable>& resources() const { return m_resources; }

    // A new top-level document was committed: what the old one registered is
    // dropped, so nothing meant for it reaches its successor.
    void begin_document(core::EventBus& events);
    // The web view is being destroyed.
    void close(core::EventBus& events);

    // Runs `script` in the top-level document, if that is still `document`.
    void evaluate(std::uint64_t document, const std::string& script) const;

    // The queue of large values awaiting the channel fetch. A value is handed
    // out once, and only to a caller of the origin it was queued for.
    std::uint32_t enqueue(core::Payload value, std::string origin);
    [[nodiscard]] Result<core::Payload> take(std::uint32_t id, std::string_view origin);

    // The channel of this document with that callback id, made on first use.
    std::shared_ptr<ChannelState> channel(const std::shared_ptr<PageState>& self, std::uint32_t callback_id,
        std::string origin);

    // Event listeners that this document registered; a page may only remove
    // its own.
    void add_listener(std::string name, std::uint32_t id) { m_listeners.emplace(std::move(name), id); }
    bool remove_listener(const std::string& name, std::uint32_t id) { return m_listeners.erase({name, id}) > 0; }

private:
    struct Queued {
        core::Payload value;
        std::string origin;
    };

    WebKitWebView* m_view;
    std::string m_label;
    std::uint64_t m_document = 0;
    std::shared_ptr<ResourceTable> m_resources = std::make_shared<ResourceTable>();
    std::map<std::uint32_t, Queued> m_queue;
    std::uint32_t m_next_queue_id = 1;
    std::map<std::uint32_t, std::shared_ptr<ChannelState>> m_channels;
    std::set<std::pair<std::string, std::uint32_t>> m_listeners;
};

class BridgeState : public std::enable_shared_from_this<BridgeState> {
public:
    BridgeState(core::AppHandle app, std::string invoke_key);

    core::AppHandle app() const { return m_app; }
    const std::string& invoke_key() const { return m_invoke_key; }

    // The web-view hook: scheme, message handler, page scripts, lifecycle.
    void prepare(core::Window& window);
    std::shared_ptr<PageState> page(WebKitWebView* view) const;
    std::shared_ptr<PageState> page(std::string_view webview_label) const;
    void forget(WebKitWebView* view);
    // The exit clean-up: every resource of every web view.
    void release_resources();

private:
    core::AppHandle m_app;
    std::string m_invoke_key;
    std::map<WebKitWebView*, std::shared_ptr<PageState>> m_pages;
    std::set<WebKitWebContext*> m_contexts;
};

std::shared_ptr<BridgeState> bridge_of(const core::Application& app);

} // namespace vesko::bridge
