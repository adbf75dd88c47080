/*
 * Routes a call whose key was accepted to its handler, and builds the Reply that carries the
 * answer back. `main_thread_reply` wraps the transport's answer function in one shared AnswerSink.
 * Every copy of the Reply sends through that sink, which runs the answer on the main thread and
 * answers with an error from its destructor when nothing answered. `dispatch` turns the request
 * into an Invocation and tries, in order: the channel fetch, `plugin:`-prefixed service commands
 * (access table first), and finally the program's own command table.
 */
#include "bridge/Dispatch.h"

#include "bridge/AccessTable.h"
#include "bridge/Bridge.h"
#include "bridge/BridgeState.h"
#include "core/MainThread.h"

#include <atomic>
#include <charconv>
#include <exception>

namespace vesko::bridge {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// There is one sink for all copies of a Reply, so its destructor runs only when the last copy is
// dropped. The flag is atomic because `send` may be called from any thread.
class AnswerSink {
public:
    AnswerSink(std::string command, AnswerFn answer) : m_command(std::move(command)), m_answer(std::move(answer)) { }
    AnswerSink(const AnswerSink&) = delete;
    AnswerSink& operator=(const AnswerSink&) = delete;
    ~AnswerSink()
    {
        if (!m_answered.load())
            send(make_error("Command " + m_command + " ended without an answer"));
    }

    void send(Result<core::Payload> result)
    {
        m_answered = true;
        if (core::on_main_thread()) {
            m_answer(std::move(result));
            return;
        }
        // Off the main thread, a copy of the answer function and the result are posted, so the
        // answer still runs on the main loop.
        core::post_to_main([answer = m_answer, result = std::move(result)]() mutable { answer(std::move(result)); });
    }

private:
    std::string m_command;
    AnswerFn m_answer;
    std::atomic<bool> m_answered {false};
};

void run_handler(const core::CommandHandler& handler, core::AppHandle app, core::Invocation& call)
{
    // A command that throws answers with the exception's text; nothing
    // unwinds into WebKit's callback.
    try {
        // Handlers receive the call by reference and answer through `call.reply`; the catches only
        // answer when the handler throws.
        handler(app, call);
    } catch (const std::exception& e) {
        call.reply.error(e.what());
    } catch (...) {
        call.reply.error("Command " + call.command + " failed");
    }
}

Result<core::Payload> fetch_queued(PageState& page, const core::Invocation& call)
{
    auto header = call.headers.find(kChannelIdHeader);
    if (header == call.headers.end())
        return make_error("missing " + std::string(kChannelIdHeader) + " header");
    const std::string& text = header->second;
    std::uint32_t id = 0;
    // The header must be plain decimal that fits 32 bits. "12" is accepted, while "", "12a", "-1"
    // and "4294967296" are all refused.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return make_error("invalid " + std::string(kChannelIdHeader) + " header: " + text);
    return page.take(id, call.page_url);
}

void run_service_command(core::AppHandle app, core::Invocation& call)
{
    // Every service command passes the access table first, judged by the
    // origin of the frame that called, so that no page (nor a frame embedded
    // in one) reaches a command its origin and window were not granted.
    if (!access_allowed(call.command, call.page_url, call.window_label, call.webview_label)) {
        call.reply.error("Command " + call.command + " not allowed by ACL");
        return;
    }
    // For example, "plugin:event|listen" splits into namespace "event" and name "listen". Without
    // a '|', the whole rest is the namespace and the name is empty.
    std::string_view rest = std::string_view(call.command).substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    std::string_view service_namespace = rest.substr(0, bar);
    std::string_view name = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    core::Service* service = app->service(service_namespace);
    if (!service) {
        call.reply.error("plugin " + std::string(service_namespace) + " not found");
        return;
    }
    const core::Command* command = core::find_command(service->commands(), name);
    if (!command) {
        call.reply.error("Command " + call.command + " not found");
        return;
    }
    run_handler(command->handler, app, call);
}

} // namespace

core::Reply main_thread_reply(std::string command, AnswerFn answer)
{
    auto sink = std::make_shared<AnswerSink>(std::move(command), std::move(answer));
    return core::Reply([sink](Result<core::Payload> result) { sink->send(std::move(result)); });
}

void dispatch(BridgeState& bridge, PageState& page, CallRequest request, core::Reply reply)
{
    // Both the window and the web view labels are the page's label.
    core::Invocation call {std::move(request.command), std::move(request.payload), std::move(request.headers),
        page.label(), page.label(), std::move(request.origin), std::move(reply)};
    core::AppHandle app = bridge.app();

    // The fetch is answered straight from the page's queue, without the access table or any
    // command table, and before prefix matching.
    if (call.command == kChannelFetchCommand) {
        call.reply.send(fetch_queued(page, call));
        return;
    }
    if (call.command.starts_with(kPluginPrefix)) {
        run_service_command(app, call);
        return;
    }
    const core::Command* command = core::find_command(app->program_commands(), call.command);
    if (!command) {
        call.reply.error("Command " + call.command + " not found");
        return;
    }
    run_handler(command->handler, app, call);
}

} // namespace vesko::bridge
