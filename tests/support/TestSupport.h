#pragma once

// Shared helpers for the unit, gui and e2e tests: waiting on the main loop, a
// private HOME / XDG tree, a loopback HTTP server, page helpers and running
// the built executable.

#include "core/Result.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesko::core {
class Application;
class Window;
} // namespace vesko::core

namespace vesko::test {

using namespace std::chrono_literals;

// Iterates the default main context until `done` holds or `timeout` passes.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);
// Iterates the default main context for `duration`.
void spin_for(std::chrono::milliseconds duration);

// gtk_init once per process; false when no display can be opened.
bool init_gtk();

// A fresh temporary directory set as HOME and XDG_{CONFIG,DATA,CACHE}_HOME for
// the lifetime of the object; removed afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path config_dir() const { return m_path / "config"; }

private:
    std::filesystem::path m_path;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Sets an environment variable (or unsets it, with nullopt) for a scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

struct HttpRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;
    std::string body;
};

struct HttpResponse {
    unsigned status = 200;
    std::string content_type = "text/html";
    std::string body;
    // "Transfer-Encoding: chunked" sends the body without a Content-Length.
    std::map<std::string, std::string> headers;
};

// An HTTP server on 127.0.0.1 and a free port, served by its own thread, so
// that it answers while a test blocks or spins the default main context.
class LoopbackServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // On a free port, or on `port` (to bring a server back where one was).
    explicit LoopbackServer(Handler handler, unsigned port = 0);
    ~LoopbackServer();
    unsigned port() const { return m_port; }
    std::string url(const std::string& path = "/") const;
    std::vector<HttpRequest> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    unsigned m_port = 0;
};

// The window of `app` with that label; one on about:blank when there is none.
// Throws when the window cannot be made.
core::Window& window_in(core::Application& app, const std::string& label);

// Loads `html` as if it came from `base_uri` and waits for the load to end.
bool load_html(WebKitWebView* view, const std::string& html, const std::string& base_uri);
// Loads `uri` and waits for the load to end.
bool load_uri(WebKitWebView* view, const std::string& uri);
// Runs `body` as an async function in the page and returns its JSON result or
// the text of what it threw.
Result<nlohmann::json> run_js(WebKitWebView* view, const std::string& body, std::chrono::milliseconds timeout = 10s);

struct ProcessResult {
    bool exited = false;     // false: killed by a signal (or timed out)
    int exit_status = -1;
    int signal = 0;
    bool timed_out = false;
    std::string stdout_text;
    std::string stderr_text;
};

// The end every run of the executable must have: it exited by itself with
// status 0 and wrote no GLib CRITICAL line.
void expect_clean_exit(const ProcessResult& result);

// A running child process with its output collected.
class Process {
public:
    Process(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> env = {});
    ~Process();
    ProcessResult wait(std::chrono::milliseconds timeout = 30s);
    int pid() const { return m_pid; }

private:
    int m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::optional<ProcessResult> m_result;
};

// Whether someone owns `name` on `bus` now.
bool name_has_owner(GDBusConnection* bus, const std::string& name);

// A python3-dbusmock peer on the session bus that owns `name` and serves one
// object; methods are added with `add_method` (Python code, `ret = ...`).
class DbusMock {
public:
    DbusMock(const std::string& name, const std::string& path, const std::string& interface);
    ~DbusMock();
    void add_method(const std::string& interface, const std::string& method, const std::string& in_signature,
        const std::string& out_signature, const std::string& code);

private:
    std::string m_name;
    std::string m_path;
    std::unique_ptr<Process> m_process;
};

// Makes writes past `bytes` into any file fail with EFBIG, as on a full disk,
// in this process and in the processes it starts meanwhile (the limit and the
// ignored SIGXFSZ are inherited). Root is not exempt, unlike from file modes.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(unsigned long bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    unsigned long m_saved_soft = 0;
    void (*m_saved_handler)(int) = nullptr;
};

// The built executable and the source tree (set by CTest).
std::string vesko_binary();
std::filesystem::path source_dir();

// X11 helpers for e2e tests: toplevel windows whose title is `title`, and a
// close request delivered as the user's close button does (WM_DELETE_WINDOW).
std::vector<unsigned long> find_x_windows(const std::string& title);
void request_x_close(unsigned long window);

// A window manager (openbox) on the test display for the object's lifetime,
// for tests that need real move, maximise and minimise semantics. A manager
// already running is used as it is. Create it before GTK first looks at the
// display: GDK checks for a window manager at most every 15 seconds.
class WindowManager {
public:
    WindowManager();  // throws std::runtime_error when none comes up
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    std::unique_ptr<Process> m_process;
};

// One window manager for a whole test program, started before GTK looks at
// the display:
//   testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);
class WindowManagerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_window_manager = std::make_unique<WindowManager>(); }
    void TearDown() override { m_window_manager.reset(); }

private:
    std::unique_ptr<WindowManager> m_window_manager;
};

} // namespace vesko::test
