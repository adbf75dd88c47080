/*
 * Builds the one core::Application that the bridge GUI tests share, and the helpers they use to
 * drive it. app() builds it on first use, installs the bridge and registers program commands that
 * echo what reached them, answer with data of a requested size, stream over a channel from a
 * worker, count their runs, keep resources, throw or never answer. Pages are loaded at a chosen
 * base URL and waited for until the view shows that URL; js() and call() then run script in them
 * and hand results back as JSON. TestResource destructors and StderrCapture let tests see what the
 * bridge released and what the process logged.
 */
#include "BridgeTestSupport.h"

#include "bridge/Channel.h"
#include "bridge/Resources.h"
#include "core/Config.h"
#include "core/MainThread.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace vesko::bridge::testing {

// Incremented once each time `counted` runs, so a test can tell how many calls actually reached
// the command.
std::atomic<int> g_counted_runs {0};

namespace {

// Guards g_released between TestResource destructors and released_resources(), which returns a
// copy taken under the lock.
std::mutex g_released_mutex;
std::set<std::uint32_t> g_released;

// Does nothing while alive; when its last owner drops it, its tag goes into g_released.
class TestResource : public Resource {
public:
    explicit TestResource(std::uint32_t tag) : m_tag(tag) { }
    ~TestResource() override
    {
        std::lock_guard lock(g_released_mutex);
        g_released.insert(m_tag);
    }

private:
    std::uint32_t m_tag;
};

// Reports the payload as kind plus value, the X-Test and Bridge-Frame headers (JSON null when
// absent), the page URL and the window label.
json describe(const core::Invocation& call)
{
    json answer;
    if (const auto* value = std::get_if<json>(&call.payload)) {
        answer["kind"] = "json";
        answer["value"] = *value;
    } else {
        answer["kind"] = "bytes";
        answer["value"] = std::get<core::Bytes>(call.payload);
    }
    auto header = call.headers.find("X-Test");
    answer["header"] = header == call.headers.end() ? json() : json(header->second);
    auto frame = call.headers.find("Bridge-Frame");
    answer["frame"] = frame == call.headers.end() ? json() : json(frame->second);
    answer["origin"] = call.page_url;
    answer["window"] = call.window_label;
    return answer;
}

// `size` is the reply's size in bytes. Binary replies hold byte i = i*7 mod 256, so byte 40 is 280
// - 256 = 24.
void big(core::AppHandle, core::Invocation& call)
{
    const json& args = std::get<json>(call.payload);
    std::size_t size = args.at("size").get<std::size_t>();
    if (args.value("binary", false)) {
        core::Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = std::uint8_t(i * 7);
        call.reply.ok(std::move(bytes));
    } else {
        // A JSON string of `size` bytes in all, quotes included.
        call.reply.ok(json(std::string(size - 2, 'x')));
    }
}

// Replies with the channel error's message if the `channel` argument does not resolve to a
// channel. Otherwise the channel, the messages and the reply are copied into the worker task.
// There each message is sent in order and only then is the call answered. {bytes: n} becomes n
// bytes of 0xAB and {json: n} becomes {"fill": n y's}, which is what kCollect checks.
void stream(core::AppHandle app, core::Invocation& call)
{
    auto channel = Channel::from_arg(app, call, "channel");
    if (!channel)
        return call.reply.error(channel.error().message);
    json messages = std::get<json>(call.payload).at("messages");
    core::run_on_worker([channel = *channel, messages, reply = call.reply] {
        for (const json& message : messages) {
            if (message.contains("bytes"))
                channel.send(core::Bytes(message["bytes"].get<std::size_t>(), 0xAB));
            else
                channel.send(json {{"fill", std::string(message["json"].get<std::size_t>(), 'y')}});
        }
        reply.ok();
    });
}

void keep(core::AppHandle app, core::Invocation& call)
{
    auto table = resources_for(app, call);
    // Shared by every call, starting at 1, so each TestResource gets its own tag and can be found
    // in released_resources().
    static std::atomic<std::uint32_t> tags {1};
    std::uint32_t tag = tags++;
    auto id = table->add(std::make_shared<TestResource>(tag));
    // If the table refuses the resource, its message becomes the reply's error.
    if (!id)
        return call.reply.error(id.error().message);
    call.reply.ok(json {{"rid", *id}, {"tag", tag}});
}

core::Application* make_app()
{
    EXPECT_TRUE(init_gtk());
    // One temporary home for the whole process, made before the configuration is built.
    static TempHome home;
    // The bridge is installed and the commands are registered before start().
    auto* made = new core::Application(core::make_config());  // lives until the process ends
    install(*made);
    made->set_program_commands({
        {"echo", [](core::AppHandle, core::Invocation& call) { call.reply.ok(describe(call)); }},
        {"big", big},
        {"stream", stream},
        {"counted", [](core::AppHandle, core::Invocation& call) { ++g_counted_runs; call.reply.ok(); }},
        {"keep", keep},
        {"throws", [](core::AppHandle, core::Invocation&) { throw std::runtime_error("boom"); }},
        {"forget", [](core::AppHandle, core::Invocation&) { }},
    });
    EXPECT_TRUE(made->start());
    return made;
}

} // namespace

std::string service_page()
{
    return std::string(core::service_origin()) + "/dashboard";
}

std::string page_html(bool block_scheme, const std::string& body)
{
    std::string head = block_scheme
        ? R"(<meta http-equiv="Content-Security-Policy" content="connect-src 'self'">)"
        : "";
    // The inline script wraps console.warn. Each warning is recorded as its arguments joined by
    // spaces and still passed on to the original.
    return "<!doctype html><html><head>" + head
        + "<script>window.__warnings = []; const warn = console.warn;"
          " console.warn = (...a) => { window.__warnings.push(a.join(' ')); warn.apply(console, a); };</script>"
          "</head><body>"
        + body + "</body></html>";
}

core::Application& app()
{
    // A function-local static, so make_app runs only on the first call and every later call
    // returns the same application.
    static core::Application* instance = make_app();
    return *instance;
}

std::set<std::uint32_t> released_resources()
{
    std::lock_guard lock(g_released_mutex);
    return g_released;
}

core::Window& window(const std::string& label)
{
    return window_in(app(), label);
}

bool load_page(WebKitWebView* view, const std::string& html, const std::string& base)
{
    if (!load_html(view, html, base))
        return false;
    // Waits for both the end of loading and a URI equal to `base`, so a load that finishes first
    // under another URL does not count.
    return spin_until([&] {
        const char* uri = webkit_web_view_get_uri(view);
        return !webkit_web_view_is_loading(view) && uri && base == uri;
    });
}

void load(const std::string& label, const std::string& html, const std::string& base)
{
    ASSERT_TRUE(load_page(window(label).web_view(), html, base)) << base;
}

json js(const std::string& label, const std::string& body)
{
    auto result = run_js(window(label).web_view(), body);
    // A failed script shows up as {js_error: message} rather than as a missing value.
    if (!result)
        return json {{"js_error", result.error().message}};
    return *result;
}

json call(const std::string& label, const std::string& cmd, const std::string& args, const std::string& options)
{
    // `plain` turns an ArrayBuffer result or rejection reason into {bytes: [...]}. Other values
    // pass unchanged, wrapped as {ok} or {error}.
    return js(label,
        "const plain = (v) => v instanceof ArrayBuffer ? {bytes: Array.from(new Uint8Array(v))} : v;"
        "try { return {ok: plain(await window.__SHELL_INTERNALS__.invoke("
            + json(cmd).dump() + ", " + args + ", " + options
            + "))}; } catch (e) { return {error: plain(e)}; }");
}

StderrCapture::StderrCapture()
{
    // Flushing first keeps output buffered before the capture on the real stderr.
    std::fflush(stderr);
    char path[] = "/tmp/vesko-stderr-XXXXXX";
    m_file = mkstemp(path);
    // Unlinked at once: the file lives only as long as m_file stays open.
    unlink(path);
    // The original stderr is kept in m_saved so the destructor can put it back.
    m_saved = dup(STDERR_FILENO);
    dup2(m_file, STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    // Flushes what is still buffered into the capture file before fd 2 is restored.
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    close(m_file);
}

std::string StderrCapture::text() const
{
    // Flushes buffered output first. pread reads from offset 0 in 4096-byte pieces without moving
    // the file position stderr writes at.
    std::fflush(stderr);
    std::string text;
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(m_file, buffer, sizeof buffer, at)) > 0; at += n)
        text.append(buffer, std::size_t(n));
    return text;
}

} // namespace vesko::bridge::testing
