/*
 * Runs a private dbus-daemon for one test and gives that test a connection to it. The constructor
 * starts the daemon on a unix socket inside the given directory and retries the connection until
 * the daemon accepts it. The owner query and the ExecuteCallback call both go through that one
 * connection. The shell's well-known name, object path and interface are the constants the tests
 * call it by.
 */
#pragma once

// The single-instance tests' own session bus and the names the built shell
// uses on it.

#include "support/TestSupport.h"

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace vesko::test {

inline constexpr const char* kName = "ai.vesko.desktop.SingleInstance";
inline constexpr const char* kPath = "/ai/vesko/desktop/SingleInstance";
inline constexpr const char* kInterface = "org.SingleInstance.DBus";

// A dbus-daemon for one test: no other shell, from this run or another, can
// hold the name there.
class PrivateBus {
public:
    // The socket lies at `dir/bus`, so each test directory gets its own bus. With --nofork the
    // daemon stays the direct child held by m_daemon. Connecting is retried for up to 10 s because
    // the socket only appears once the daemon is ready. If no connection comes, the daemon's
    // stderr goes into the exception.
    explicit PrivateBus(const std::filesystem::path& dir) : m_address("unix:path=" + (dir / "bus").string())
    {
        g_autofree char* daemon = g_find_program_in_path("dbus-daemon");
        if (!daemon)
            throw std::runtime_error("dbus-daemon is not installed");
        m_daemon = std::make_unique<Process>(std::vector<std::string> {daemon, "--session", "--nofork",
            "--nopidfile", "--address=" + m_address});
        spin_until([&] {
            // The message-bus flag makes the connection register with the daemon, so it can call
            // bus methods and own names. A failed attempt yields null, so each retry simply
            // overwrites the pointer.
            m_connection = g_dbus_connection_new_for_address_sync(m_address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            return m_connection != nullptr;
        }, 10s);
        if (!m_connection)
            throw std::runtime_error("no private bus: " + m_daemon->wait(1ms).stderr_text);
    }
    // Members are destroyed after this body, so the connection is closed while m_daemon still
    // holds the daemon.
    ~PrivateBus()
    {
        if (m_connection) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
    }

    const std::string& address() const { return m_address; }
    GDBusConnection* connection() const { return m_connection; }

    // The process that owns `name`, or 0.
    unsigned owner_pid(const char* name) const
    {
        // The daemon answers with an error when no connection owns `name`; the reply is then null
        // and pid stays 0. Calls time out after 5 s.
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID", g_variant_new("(s)", name),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        guint32 pid = 0;
        if (reply)
            g_variant_get(reply, "(u)", &pid);
        return pid;
    }

    // Calls ExecuteCallback with `parameters`: empty on success, else the
    // D-Bus error name.
    std::string execute_callback(GVariant* parameters) const
    {
        g_autoptr(GError) error = nullptr;
        // No reply type is given, so any successful reply counts. The floating `parameters` is
        // consumed by the call, and null sends no arguments.
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(m_connection, kName, kPath, kInterface,
            "ExecuteCallback", parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (reply)
            return {};
        // Errors raised inside this process, such as the 10 s timeout, carry no remote name. They
        // get a "local: " prefix so they never equal a D-Bus error name.
        g_autofree char* name = g_dbus_error_get_remote_error(error);
        return name ? name : std::string("local: ") + error->message;
    }

private:
    std::string m_address;
    std::unique_ptr<Process> m_daemon;
    GDBusConnection* m_connection = nullptr;
};

} // namespace vesko::test
