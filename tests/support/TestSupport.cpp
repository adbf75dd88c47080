/*
 * Shared helpers for the tests: scoped environment and home directories, spinning the default GLib
 * main context until a condition holds, a loopback HTTP server on its own thread, loading pages
 * and running JavaScript in a WebKit view, and child processes whose output is captured. It also
 * covers a dbusmock service on the session bus, a temporary file-size limit, and X11 queries for
 * windows by title and for a running window manager, starting openbox when none runs. Most waits
 * spin the calling thread's default main context, so GTK and WebKit callbacks run while a test
 * waits.
 */
#include "support/TestSupport.h"

#include "core/Application.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <future>
#include <thread>

extern char** environ;

namespace vesko::test {

namespace fs = std::filesystem;

// Polls `done` between non-blocking iterations of the default main context, sleeping 2 ms when
// nothing was ready so the wait doesn't busy-loop. `done` is checked before the deadline, so a
// condition that is already true returns true even with a zero timeout.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(2ms);
    }
    return true;
}

void spin_for(std::chrono::milliseconds duration)
{
    // The condition never holds, so this runs the main context for the whole duration and discards
    // the false result.
    spin_until([] { return false; }, duration);
}

bool init_gtk()
{
    // The static runs gtk_init_check once per process; every later call returns that first
    // outcome.
    static bool ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

namespace {

std::optional<std::string> getenv_opt(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void setenv_opt(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        g_setenv(name.c_str(), value->c_str(), TRUE);
    else
        g_unsetenv(name.c_str());
}

} // namespace

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the file as raw bytes; a missing or unreadable file gives an empty string, not an
    // error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TempHome::TempHome()
{
    std::string pattern = (fs::temp_directory_path() / "vesko-test-XXXXXX").string();
    // g_mkdtemp fills in the XXXXXX in place, which is why the pattern is a mutable string whose
    // buffer is passed.
    m_path = g_mkdtemp(pattern.data());
    const std::pair<const char*, const char*> vars[] = {
        {"HOME", ""}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}};
    // HOME points at the directory itself (its empty subpath), each XDG variable at a
    // subdirectory; every earlier value, including its absence, is saved before being overwritten.
    for (auto [name, sub] : vars) {
        m_saved[name] = getenv_opt(name);
        fs::path dir = *sub ? m_path / sub : m_path;
        fs::create_directories(dir);
        g_setenv(name, dir.c_str(), TRUE);
    }
}

TempHome::~TempHome()
{
    // Variables that were unset before are unset again rather than set to an empty string.
    for (const auto& [name, value] : m_saved)
        setenv_opt(name, value);
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : m_name(std::move(name)), m_saved(getenv_opt(m_name))
{
    // A nullopt value unsets the variable for the scope; the previous value or absence comes back
    // in the destructor.
    setenv_opt(m_name, value);
}

ScopedEnv::~ScopedEnv()
{
    setenv_opt(m_name, m_saved);
}

// State shared by the test thread and the server thread: the handler and the loop run on the
// server thread, while `requests` is read from the test thread and so is guarded by the mutex.
struct LoopbackServer::Impl {
    Handler handler;
    mutable std::mutex mutex;
    std::vector<HttpRequest> requests;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;

    // Runs on the server thread for each request. The request is recorded only after the handler
    // returns, so requests() may not yet list one whose handler is still running.
    static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) noexcept
    {
        auto* self = static_cast<Impl*>(data);
        HttpRequest request;
        request.method = soup_server_message_get_method(msg);
        request.path = path;
        GUri* uri = soup_server_message_get_uri(msg);
        if (const char* query = g_uri_get_query(uri))
            request.path += std::string("?") + query;
        soup_message_headers_foreach(soup_server_message_get_request_headers(msg),
            [](const char* name, const char* value, gpointer headers) {
                // A repeated header reads as one, its values joined as HTTP allows.
                std::string& slot = (*static_cast<std::map<std::string, std::string>*>(headers))[name];
                // For example, "Accept: a" followed by "Accept: b" arrives as "a, b".
                slot = slot.empty() ? std::string(value) : slot + ", " + value;
            },
            &request.headers);
        g_autoptr(GBytes) body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
        gsize size = 0;
        auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
        // An empty body may give a null data pointer, so an empty literal with size 0 is used
        // then.
        request.body.assign(bytes ? bytes : "", size);
        HttpResponse response = self->handler(request);
        {
            std::lock_guard lock(self->mutex);
            self->requests.push_back(std::move(request));
        }
        auto* headers = soup_server_message_get_response_headers(msg);
        bool chunked = false;
        // A handler's "Transfer-Encoding: chunked" (name matched case-insensitively, value
        // exactly) is not copied as a header; it switches libsoup's encoding after the body is
        // set. All other headers are appended as given.
        for (const auto& [name, value] : response.headers) {
            if (g_ascii_strcasecmp(name.c_str(), "Transfer-Encoding") == 0 && value == "chunked")
                chunked = true;
            else
                soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        soup_server_message_set_status(msg, response.status, nullptr);
        soup_server_message_set_response(msg, response.content_type.c_str(), SOUP_MEMORY_COPY,
            response.body.data(), response.body.size());
        if (chunked) {
            soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
            // Completing the body ends the chunked response after its single chunk.
            soup_message_body_complete(soup_server_message_get_response_body(msg));
        }
    }
};

LoopbackServer::LoopbackServer(Handler handler, unsigned port_wanted) : m_impl(std::make_unique<Impl>())
{
    m_impl->handler = std::move(handler);
    std::promise<unsigned> port;
    // The thread gets its own context, pushed as thread default so the server attaches there and
    // not to the test's context. The reference to the local promise stays valid because the
    // constructor waits on its future before returning.
    m_impl->thread = std::thread([impl = m_impl.get(), &port, port_wanted] {
        impl->context = g_main_context_new();
        g_main_context_push_thread_default(impl->context);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, nullptr, Impl::on_request, impl, nullptr);
        g_autoptr(GError) error = nullptr;
        // Listens on IPv4 loopback only; port 0 leaves the choice of a free port to the system.
        // When listening fails no URIs are reported and the port given back is 0.
        soup_server_listen_local(server, port_wanted, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        GSList* uris = soup_server_get_uris(server);
        impl->loop = g_main_loop_new(impl->context, FALSE);
        // The loop exists before the port is set, so once the constructor returns, the destructor
        // can always find `loop` and `context`.
        port.set_value(uris ? unsigned(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0);
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        g_main_loop_run(impl->loop);
        soup_server_disconnect(server);
        g_object_unref(server);
        g_main_context_pop_thread_default(impl->context);
    });
    m_port = port.get_future().get();
}

LoopbackServer::~LoopbackServer()
{
    // Quit from a source of the server's own context: it runs once the loop
    // runs, even if the thread has not reached the loop yet (invoking the
    // quit directly could run it here, before the loop starts, and hang).
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, m_impl->loop, nullptr);
    g_source_attach(quit, m_impl->context);
    g_source_unref(quit);
    // Joined before unreffing the loop and context, since the thread still runs the loop and then
    // tears the server down in that context.
    m_impl->thread.join();
    g_main_loop_unref(m_impl->loop);
    g_main_context_unref(m_impl->context);
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<HttpRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    // A copy taken under the lock, so the caller's vector stays fixed while more requests arrive.
    return m_impl->requests;
}

namespace {

bool wait_for_load(WebKitWebView* view, const std::function<void()>& start)
{
    bool finished = false;
    // The handler is connected before `start` runs, so a load that finishes during `start` is not
    // missed.
    gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(done) = true;
    }), &finished);
    start();
    bool ok = spin_until([&] { return finished; }, 20s);
    // Disconnected in every case because the handler points at the local `finished`.
    g_signal_handler_disconnect(view, id);
    return ok;
}

} // namespace

core::Window& window_in(core::Application& app, const std::string& label)
{
    // Reuses the window with this label; otherwise creates one showing about:blank and throws with
    // the creation error's message.
    if (core::Window* existing = app.window(label))
        return *existing;
    auto created = app.create_window(label, "about:blank");
    if (!created)
        throw std::runtime_error(created.error().message);
    return **created;
}

bool load_html(WebKitWebView* view, const std::string& html, const std::string& base_uri)
{
    return wait_for_load(view, [&] { webkit_web_view_load_html(view, html.c_str(), base_uri.c_str()); });
}

bool load_uri(WebKitWebView* view, const std::string& uri)
{
    return wait_for_load(view, [&] { webkit_web_view_load_uri(view, uri.c_str()); });
}

Result<nlohmann::json> run_js(WebKitWebView* view, const std::string& body, std::chrono::milliseconds timeout)
{
    struct State {
        bool done = false;
        Result<nlohmann::json> result = make_error("timed out");
    };
    auto state = std::make_shared<State>();
    // The callback gets its own heap copy of the shared pointer, so a reply that arrives after a
    // timeout still writes into a live State; the callback deletes that copy.
    auto* keep = new std::shared_ptr<State>(state);
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<std::shared_ptr<State>> owner(static_cast<std::shared_ptr<State>*>(data));
            State& s = **owner;
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), res, &error);
            s.done = true;
            if (!value) {
                s.result = make_error(error ? error->message : "no value");
                return;
            }
            // An undefined result becomes JSON null; anything else is turned into JSON text and
            // parsed.
            if (jsc_value_is_undefined(value)) {
                s.result = nlohmann::json();
                return;
            }
            g_autofree char* json = jsc_value_to_json(value, 0);
            // Parsing with exceptions turned off keeps a parse failure from throwing out of the
            // GLib callback.
            s.result = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
        },
        keep);
    if (!spin_until([&] { return state->done; }, timeout))
        return make_error("timed out");
    return state->result;
}

Process::Process(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> env)
{
    std::map<std::string, std::string> merged;
    // The child's environment starts as a copy of this process's; environ entries without '=' are
    // skipped.
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Overrides are applied on top: a value replaces the variable, nullopt removes it.
    for (const auto& [name, value] : env) {
        if (value)
            merged[name] = *value;
        else
            merged.erase(name);
    }
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : merged)
        env_strings.push_back(name + "=" + value);
    // These pointers refer into argv and env_strings, which must outlive the spawn call below.
    std::vector<char*> c_argv, c_env;
    for (auto& a : argv)
        c_argv.push_back(a.data());
    c_argv.push_back(nullptr);
    for (auto& e : env_strings)
        c_env.push_back(e.data());
    c_env.push_back(nullptr);

    GPid pid = 0;
    g_autoptr(GError) error = nullptr;
    // No core files from the deliberate aborts that tests provoke.
    auto no_core = [](gpointer) {
        rlimit none {0, 0};
        // Runs in the child before exec, so only the child's core limit drops to zero.
        setrlimit(RLIMIT_CORE, &none);
    };
    // The child is not reaped automatically, so wait() can collect its status with waitpid. Only
    // stdout and stderr are piped; stdin is not.
    if (!g_spawn_async_with_pipes(nullptr, c_argv.data(), c_env.data(), G_SPAWN_DO_NOT_REAP_CHILD, no_core, nullptr,
            &pid, nullptr, &m_out, &m_err, &error))
        throw std::runtime_error(error->message);
    m_pid = pid;
    // Non-blocking pipes let drain stop as soon as a pipe is empty instead of blocking on it.
    fcntl(m_out, F_SETFL, O_NONBLOCK);
    fcntl(m_err, F_SETFL, O_NONBLOCK);
}

void expect_clean_exit(const ProcessResult& result)
{
    EXPECT_TRUE(result.exited) << result.stderr_text;
    EXPECT_EQ(result.exit_status, 0);
    // Besides a zero exit status, any "CRITICAL" text in stderr fails the test.
    EXPECT_EQ(result.stderr_text.find("CRITICAL"), std::string::npos) << result.stderr_text;
}

Process::~Process()
{
    // A process that was never waited for is killed and reaped so it doesn't outlive the test;
    // wait also closes the pipes.
    if (!m_result) {
        kill(m_pid, SIGKILL);
        wait(5s);
    }
}

ProcessResult Process::wait(std::chrono::milliseconds timeout)
{
    // A second call returns the cached result, since the pipes are already closed and the child
    // reaped.
    if (m_result)
        return *m_result;
    ProcessResult result;
    auto drain = [&](int fd, std::string& into) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            into.append(buffer, size_t(n));
    };
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        pollfd fds[] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        // Polls both pipes for up to 20 ms a round and drains them on every round, so a child
        // writing a lot is never stalled on a full pipe.
        poll(fds, 2, 20);
        drain(m_out, result.stdout_text);
        drain(m_err, result.stderr_text);
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            break;
        // On timeout the child is SIGKILLed and reaped with a blocking wait, and the result is
        // marked as timed out.
        if (std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
    }
    // A final drain picks up output written just before the child ended.
    drain(m_out, result.stdout_text);
    drain(m_err, result.stderr_text);
    close(m_out);
    close(m_err);
    result.exited = WIFEXITED(status);
    result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
    // For example, a child killed by SIGKILL gives exited false, exit_status -1 and signal 9.
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    m_result = result;
    return result;
}

namespace {

GDBusConnection* session_bus()
{
    // Each call returns a new reference to the session bus connection, or null on failure; callers
    // release it with g_autoptr.
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

} // namespace

bool name_has_owner(GDBusConnection* bus, const std::string& name)
{
    // Asks the bus daemon with a one-second timeout; a failed call counts as not owned.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply)
        g_variant_get(reply, "(b)", &owned);
    return owned;
}

DbusMock::DbusMock(const std::string& name, const std::string& path, const std::string& interface)
    : m_name(name), m_path(path)
{
    // Debian's own Python carries dbusmock; the first python3 on PATH may not.
    m_process = std::make_unique<Process>(
        std::vector<std::string> {"/usr/bin/python3", "-m", "dbusmock", name, path, interface});
    g_autoptr(GDBusConnection) bus = session_bus();
    // Waits up to 10 s for the mock to own its name. wait(1ms) kills it if it is still running and
    // gathers its stderr for the message.
    if (!bus || !spin_until([&] { return name_has_owner(bus, name); }, 10s))
        throw std::runtime_error("dbusmock did not take " + name + ": " + m_process->wait(1ms).stderr_text);
}

// Destroying m_process kills the mock if it is still running.
DbusMock::~DbusMock() = default;

void DbusMock::add_method(const std::string& interface, const std::string& method, const std::string& in_signature,
    const std::string& out_signature, const std::string& code)
{
    g_autoptr(GDBusConnection) bus = session_bus();
    g_autoptr(GError) error = nullptr;
    // Calls dbusmock's AddMethod on the mock's object, where `code` is the Python body the mock
    // runs for the method; any failure, including the 5 s timeout, throws.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, m_name.c_str(), m_path.c_str(),
        "org.freedesktop.DBus.Mock", "AddMethod",
        g_variant_new("(sssss)", interface.c_str(), method.c_str(), in_signature.c_str(), out_signature.c_str(),
            code.c_str()),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply)
        throw std::runtime_error(std::string("AddMethod failed: ") + error->message);
}

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes)
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_saved_soft = limit.rlim_cur;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
    // process.
    m_saved_handler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops; the hard limit is left as read.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The soft limit is restored before the old SIGXFSZ handler, so the signal is still ignored
    // while the limit changes back.
    limit.rlim_cur = m_saved_soft;
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, m_saved_handler);
}

std::string vesko_binary()
{
    const char* path = std::getenv("VESKO_BINARY");
    // With VESKO_BINARY unset, the bare program name is used.
    return path ? path : "vesko-desktop";
}

fs::path source_dir()
{
    const char* path = std::getenv("VESKO_SOURCE_DIR");
    // With VESKO_SOURCE_DIR unset, the current directory is used.
    return path ? path : ".";
}

namespace {

// One connection for the whole test process. An X server resets when its last
// client leaves; a shell that connects during such a reset fails to open the
// display, so a test that polls the display must not open and close its own
// connection each time.
Display* x_display()
{
    // Opened once and never closed; null when no display can be opened, in which case callers find
    // no windows and no manager.
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

int ignore_x_error(Display*, XErrorEvent*)
{
    // Returning 0 drops the error instead of letting Xlib's default handler act on it.
    return 0;
}

// Windows may be destroyed while a test looks at them; Xlib's default handler
// would end the test process on the resulting errors.
class IgnoreXErrors {
public:
    explicit IgnoreXErrors(Display* display) : m_display(display), m_previous(XSetErrorHandler(ignore_x_error)) { }
    ~IgnoreXErrors()
    {
        // XSync first, so errors from requests made in this scope arrive while they are still
        // ignored; it also flushes any buffered requests.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }

private:
    Display* m_display;
    XErrorHandler m_previous;
};

std::string window_title(Display* display, ::Window window)
{
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // Reads up to 1024 32-bit units (4096 bytes) of _NET_WM_NAME as UTF8_STRING; a window without
    // it yields an empty title.
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// Checks the window itself, then recurses into its children until depth reaches 0. Only viewable
// windows whose title matches exactly are collected.
void collect(Display* display, ::Window window, const std::string& title, int depth, std::vector<unsigned long>& out)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable
        && window_title(display, window) == title)
        out.push_back(window);
    if (depth == 0)
        return;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            collect(display, children[i], title, depth - 1, out);
        if (children)
            XFree(children);
    }
}

} // namespace

std::vector<unsigned long> find_x_windows(const std::string& title)
{
    std::vector<unsigned long> found;
    Display* display = x_display();
    if (!display)
        return found;
    IgnoreXErrors ignore(display);
    // Depth 2 reaches the root's children and grandchildren, covering client windows both at the
    // top level and inside a window manager's frames.
    collect(display, DefaultRootWindow(display), title, 2, found);
    return found;
}

void request_x_close(unsigned long window)
{
    Display* display = x_display();
    if (!display)
        return;
    IgnoreXErrors ignore(display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // WM_DELETE_WINDOW asks the client to close itself, as a window manager's close button does.
    // IgnoreXErrors' XSync flushes the event out before this returns.
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
}

namespace {

// EWMH: a running manager names a check window on the root that names
// itself. A manager that has gone leaves the root's property behind, naming
// a window that no longer exists.
bool window_manager_running()
{
    Display* display = x_display();
    if (!display)
        return false;
    IgnoreXErrors ignore(display);
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto read_check = [&](::Window on) -> ::Window {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        ::Window named = None;
        if (XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data)
                == Success
            && data) {
            if (count == 1)
                named = *reinterpret_cast<::Window*>(data);
            XFree(data);
        }
        return named;
    };
    ::Window named = read_check(DefaultRootWindow(display));
    // The root must name a window that names itself; a stale property names a destroyed window,
    // whose read fails silently and gives None.
    return named != None && read_check(named) == named;
}

} // namespace

WindowManager::WindowManager()
{
    // A manager that is already running is reused, and m_process then stays null.
    if (window_manager_running())
        return;
    g_autofree char* openbox = g_find_program_in_path("openbox");
    if (!openbox)
        throw std::runtime_error("openbox is not installed");
    // Openbox is started without session management and waited for for up to 10 s.
    m_process = std::make_unique<Process>(std::vector<std::string> {openbox, "--sm-disable"});
    if (!spin_until(window_manager_running, 10s)) {
        // wait(1ms) kills openbox if it is still running, so "still starting" means it timed out,
        // and "ended" means it exited by itself.
        ProcessResult ended = m_process->wait(1ms);
        throw std::runtime_error("openbox did not come up (" + std::string(ended.timed_out ? "still starting" : "ended")
            + "): " + ended.stderr_text);
    }
}

// Destroying m_process kills openbox only when this object started it.
WindowManager::~WindowManager() = default;

} // namespace vesko::test
