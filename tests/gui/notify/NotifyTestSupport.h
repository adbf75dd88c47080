#pragma once

// The assembled application for the notification and badge tests, on the
// private session bus of the test run, with pages loaded at whatever origin a
// case needs. `main` starts on a loopback page, so nothing leaves the machine.

#include "core/Application.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesko::notify::testing {

using nlohmann::json;
using namespace vesko::test;

core::Application& app();
core::Window& window(const std::string& label);

// The service's own dashboard address and a sign-in provider's page.
std::string service_page();
inline const std::string kOtherPage = "https://accounts.google.com/signin";

// Loads a small page as if it came from `base` and waits until it shows.
void load(const std::string& label, const std::string& base);
// Runs `body` as an async function in the window's page.
json js(const std::string& label, const std::string& body);
// invoke(cmd, args) in the page: {"ok": result} or {"error": reason}.
json call(const std::string& label, const std::string& cmd, const std::string& args = "{}");

// A separate connection to the session bus, as another program has it.
GDBusConnection* test_bus();

// python3-dbusmock's notification daemon on the session bus.
class NotificationDaemon {
public:
    NotificationDaemon();
    ~NotificationDaemon();
    // The arguments of every Notify call received so far, each printed as a
    // GVariant with its types, e.g. "[<'app'>, <uint32 0>, ...]".
    std::vector<std::string> notify_calls() const;
    void clear_calls() const;

private:
    std::unique_ptr<Process> m_process;
};

} // namespace vesko::notify::testing
