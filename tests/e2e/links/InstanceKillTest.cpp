// The running instance killed while a later launch waits for it on the bus:
// the waiting launch still ends, and the next launch becomes the instance.

#include "e2e/links/PrivateBus.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <csignal>

namespace vesko::test {
namespace {

namespace fs = std::filesystem;

// Watches the bus, as a monitor, for ExecuteCallback calls on their way to
// the instance, so the test knows when a later launch is waiting on one.
class CallWatcher {
public:
    explicit CallWatcher(const std::string& address)
    {
        m_connection = g_dbus_connection_new_for_address_sync(address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!m_connection)
            throw std::runtime_error("no connection to the test bus");
        g_dbus_connection_add_filter(m_connection, on_message, this, nullptr);
        const std::string rule = std::string("type='method_call',interface='") + kInterface
            + "',member='ExecuteCallback'";
        const char* rules[] = {rule.c_str(), nullptr};
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
            g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply)
            throw std::runtime_error(std::string("cannot monitor the test bus: ") + error->message);
    }
    ~CallWatcher()
    {
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }

    int calls() const { return m_calls; }

private:
    // Runs on GDBus's own thread.
    static GDBusMessage* on_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
        gpointer data) noexcept
    {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        if (g_strcmp0(g_dbus_message_get_member(message), "ExecuteCallback") == 0)
            ++static_cast<CallWatcher*>(data)->m_calls;
        // A monitor must never answer what it sees: the bus would drop it.
        g_object_unref(message);
        return nullptr;
    }

    GDBusConnection* m_connection = nullptr;
    std::atomic<int> m_calls = 0;
};

// Whether `pid`, a child of this process, has ended (without reaping it).
bool has_ended(int pid)
{
    siginfo_t info {};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

class InstanceKill : public testing::Test {
protected:
    InstanceKill()
        : m_bus(m_home.path()), m_bus_env("DBUS_SESSION_BUS_ADDRESS", m_bus.address()),
          m_address("VESKO_DESKTOP_URL", m_server.url("/dashboard"))
    {
    }

    std::unique_ptr<Process> start(std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.begin(), vesko_binary());
        return std::make_unique<Process>(arguments);
    }

    size_t count(const std::string& path) const
    {
        size_t n = 0;
        for (const auto& request : m_server.requests())
            n += request.path == path ? 1 : 0;
        return n;
    }

    // Waits until `shell` owns the name and a new window has asked for the
    // dashboard.
    bool becomes_running(Process& shell)
    {
        const size_t before = count("/dashboard");
        return spin_until([&] { return m_bus.owner_pid(kName) == unsigned(shell.pid()) && count("/dashboard") > before; },
            20s);
    }

    TempHome m_home;
    PrivateBus m_bus;
    ScopedEnv m_bus_env;
    LoopbackServer m_server {[](const HttpRequest&) { return HttpResponse {200, "text/html", "<p>workspace</p>", {}}; }};
    ScopedEnv m_address;
};

TEST_F(InstanceKill, TheWaitingLaunchEndsAndTheNextLaunchBecomesTheInstance)
{
    auto first = start();
    ASSERT_TRUE(becomes_running(*first)) << first->wait(1ms).stderr_text;

    // Stopped, the instance keeps the name but answers nothing: the later
    // launch's call reaches the bus and waits there.
    CallWatcher watcher(m_bus.address());
    ASSERT_EQ(kill(first->pid(), SIGSTOP), 0);
    auto waiting = start({"vesko://open/lost"});
    ASSERT_TRUE(spin_until([&] { return watcher.calls() == 1; }, 20s)) << waiting->wait(1ms).stderr_text;
    spin_for(300ms);
    ASSERT_FALSE(has_ended(waiting->pid())) << "the later launch did not wait for the answer";

    ASSERT_EQ(kill(first->pid(), SIGKILL), 0);
    EXPECT_EQ(first->wait(10s).signal, SIGKILL);
    // The bus answers the call for the dead instance; the launch ends as any
    // later launch does. Far less than GDBus's own 25-second limit on a call.
    ProcessResult ended = waiting->wait(20s);
    EXPECT_FALSE(ended.timed_out);
    expect_clean_exit(ended);

    // The name went with the dead connection: the next launch is the
    // instance, shows its window and serves the launches after it.
    auto next = start();
    ASSERT_TRUE(becomes_running(*next)) << next->wait(1ms).stderr_text;
    EXPECT_TRUE(spin_until([] { return find_x_windows("Vesko").size() == 1; }));
    ProcessResult forwarded = start({"vesko://open/after"})->wait(20s);
    expect_clean_exit(forwarded);
    EXPECT_TRUE(spin_until([&] { return count("/after") == 1; }));
    EXPECT_EQ(m_bus.owner_pid(kName), unsigned(next->pid()));
    // The killed instance never got to the link of the launch that waited on it.
    EXPECT_EQ(count("/lost"), 0u);
}

} // namespace
} // namespace vesko::test
