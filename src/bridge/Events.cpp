/*
 * Provides the `event` service, through which pages listen to, stop listening to and emit
 * application events via `app->events()`. Event names are checked against a small character set,
 * and targets are read as a label, nothing, or a kind/label object. `listen` registers a callback
 * that runs an event script in the page's document and records the id on the page. `unlisten`
 * removes only ids that page recorded, and `emit`/`emit_to` pass a name, payload and target to the
 * event bus.
 */
#include "bridge/Events.h"

#include "bridge/Args.h"
#include "bridge/BridgeState.h"
#include "bridge/PageDelivery.h"

#include <algorithm>
#include <optional>

namespace vesko::bridge {

Result<void> validate_event_name(std::string_view name)
{
    // Letters, digits and "-/:_" are allowed. For example, "app:ready" passes, while "my event"
    // (space) and "" fail.
    auto permitted = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/'
            || c == ':' || c == '_';
    };
    if (name.empty() || !std::all_of(name.begin(), name.end(), permitted))
        return make_error(std::string(kEventNameError) + std::string(name));
    return {};
}

namespace {

using core::AppHandle;
using core::Invocation;
using Target = std::optional<std::string>;

Result<std::string> event_name(const Invocation& call)
{
    auto name = arg<std::string>(call, "event");
    if (!name)
        return name;
    if (auto valid = validate_event_name(*name); !valid)
        return tl::unexpected(valid.error());
    return name;
}

// A target is a label ("main"), nothing (any), or an object: {kind: "Any"},
// or any other kind with the `label` of a window or web view (both are the
// window's label here).
Result<Target> read_target(const Invocation& call, bool required)
{
    // When the target is required, it must be present. When optional, absence gives no value, and
    // both absence and JSON null mean any target.
    auto value = required ? arg<core::Json>(call, "target").transform([](core::Json j) { return std::optional(j); })
                          : optional_arg<core::Json>(call, "target");
    if (!value)
        return tl::unexpected(value.error());
    if (!*value || (*value)->is_null())
        return Target();
    const core::Json& target = **value;
    if (target.is_string())
        return Target(target.get<std::string>());
    if (target.is_object()) {
        auto kind = target.find("kind");
        // A non-string `kind` never equals "Any". {"kind":"Any"} means any target,
        // {"kind":"WebviewWindow","label":"main"} gives "main", and {"label":"main"} with no kind
        // is an error.
        if (kind != target.end() && *kind == "Any")
            return Target();
        auto label = target.find("label");
        if (kind != target.end() && kind->is_string() && label != target.end() && label->is_string())
            return Target(label->get<std::string>());
    }
    return make_error(args_error(call.command, "target", "expected a label or a target object with `kind` and `label`"));
}

void listen(AppHandle app, Invocation& call)
{
    auto name = event_name(call);
    if (!name)
        return call.reply.error(name.error().message);
    auto target = read_target(call, false);
    if (!target)
        return call.reply.error(target.error().message);
    auto handler = arg<std::uint32_t>(call, "handler");
    if (!handler)
        return call.reply.error(handler.error().message);

    // Events are delivered by scripts run in the top-level document; a frame's
    // listener would have its events handed to the page around it.
    auto frame = call.headers.find(kFrameHeader);
    // A missing Bridge-Frame header counts as not top-level.
    if (frame == call.headers.end() || frame->second != kTopFrame)
        return call.reply.error("event listeners are only available to the top-level page");
    auto bridge = bridge_of(*app);
    auto page = bridge ? bridge->page(call.webview_label) : nullptr;
    if (!page)
        return call.reply.error("the page is gone");

    // The callback holds only a weak pointer, so a listener does not keep the page alive. It also
    // passes the document number taken here to `evaluate`.
    std::weak_ptr<PageState> weak = page;
    std::uint64_t document = page->document();
    std::uint32_t id = app->events().listen(*name, std::move(*target),
        [weak, document, handler = *handler](const core::AppEvent& event) {
            if (auto page = weak.lock())
                page->evaluate(document, event_script(handler, event));
        },
        page.get());
    // Recording the id on the page is what lets `unlisten` tell this page's listeners from others.
    page->add_listener(*name, id);
    call.reply.ok(id);
}

void unlisten(AppHandle app, Invocation& call)
{
    auto name = event_name(call);
    if (!name)
        return call.reply.error(name.error().message);
    auto id = arg<std::uint32_t>(call, "eventId");
    if (!id)
        return call.reply.error(id.error().message);
    // Only a listener this page registered: the ids are small numbers, and a
    // page must not silence the shell's own listeners or another window's.
    auto bridge = bridge_of(*app);
    auto page = bridge ? bridge->page(call.webview_label) : nullptr;
    // The reply is ok even when the page is gone or the id was not this page's, so a page learns
    // nothing about other listeners.
    if (page && page->remove_listener(*name, *id))
        app->events().unlisten(*name, *id);
    call.reply.ok();
}

void emit(AppHandle app, Invocation& call, bool targeted)
{
    Target target;
    if (targeted) {
        // For `emit_to` the target is read before the name, so a bad target is reported first. For
        // `emit` the target stays empty, which means any target.
        auto read = read_target(call, true);
        if (!read)
            return call.reply.error(read.error().message);
        target = std::move(*read);
    }
    auto name = event_name(call);
    if (!name)
        return call.reply.error(name.error().message);
    auto payload = optional_arg<core::Json>(call, "payload");
    if (!payload)
        return call.reply.error(payload.error().message);
    // A missing payload is sent as JSON null.
    app->events().emit(std::move(*name), payload->value_or(core::Json()), std::move(target));
    call.reply.ok();
}

// `event`: application events for pages.
class EventService : public core::Service {
public:
    EventService() : Service("event") { }

    const core::CommandTable& commands() const override
    {
        // The table is built once, on first use, and shared by every EventService.
        static const core::CommandTable table {
            {"listen", listen},
            {"unlisten", unlisten},
            {"emit", [](AppHandle app, Invocation& call) { emit(app, call, false); }},
            {"emit_to", [](AppHandle app, Invocation& call) { emit(app, call, true); }},
        };
        return table;
    }
};

} // namespace

std::unique_ptr<core::Service> make_event_service()
{
    return std::make_unique<EventService>();
}

} // namespace vesko::bridge
