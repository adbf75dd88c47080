#include "bridge/AccessTable.h"
#include "core/Config.h"

#include <gtest/gtest.h>

namespace vesko::bridge {
namespace {

struct Case {
    const char* command;
    std::string page;
    const char* window;
    bool allowed;
};

std::string service(const std::string& path = "/dashboard")
{
    return std::string(core::service_origin()) + path;
}

std::string service_host()
{
    return std::string(core::service_host());
}

// ":port" when the service origin names one; a build may use any origin.
std::string port_suffix(int port = core::service_port())
{
    return port == 443 ? "" : ":" + std::to_string(port);
}

TEST(AccessTable, GrantsFollowOriginWindowAndCommand)
{
    const std::string sub = "https://eu." + service_host() + port_suffix() + "/inbox";
    const std::string deep_sub = "https://a.b." + service_host() + port_suffix();
    const std::string other_port = port_suffix(core::service_port() == 8443 ? 8444 : 8443);
    const Case cases[] = {
        // The service page in main: notifications, the theme, and (by decision) events, updater, resources, opener.
        {"plugin:notification|notify", service(), "main", true},
        {"plugin:notification|is_permission_granted", service(), "main", true},
        {"plugin:app|set_app_theme", service(), "main", true},
        {"plugin:event|listen", service(), "main", true},
        {"plugin:updater|check", service(), "main", true},
        {"plugin:resources|close", service(), "main", true},
        {"plugin:opener|open_url", service(), "main", true},
        {"plugin:event|emit", service(), "main", false},
        {"plugin:window|title", service(), "main", false},
        {"plugin:app|version", service(), "main", false},
        {"plugin:path|join", service(), "main", false},
        {"plugin:window-state|save_window_state", service(), "main", false},
        {"plugin:clipboard-manager|write_text", service(), "main", false},
        // The service page in any other window: only the opener.
        {"plugin:notification|notify", service(), "w2", false},
        {"plugin:app|set_app_theme", service(), "w2", false},
        {"plugin:event|listen", service(), "w2", false},
        {"plugin:updater|check", service(), "w2", false},
        {"plugin:opener|open_url", service(), "w2", true},
        // Subdomains over https count as the service; plain http, other ports and look-alikes do not.
        {"plugin:notification|notify", sub, "main", true},
        {"plugin:notification|notify", deep_sub, "main", true},
        {"plugin:notification|notify", "http://" + service_host() + port_suffix() + "/dashboard", "main", false},
        {"plugin:notification|notify", "https://" + service_host() + other_port + "/", "main", false},
        {"plugin:notification|notify", "https://eu." + service_host() + other_port + "/", "main", false},
        {"plugin:notification|notify", "https://evil" + service_host() + port_suffix() + "/", "main", false},
        {"plugin:notification|notify", "https://" + service_host() + ".evil.invalid" + port_suffix() + "/", "main", false},
        {"plugin:notification|notify", "https://user@" + service_host() + port_suffix() + "/", "main", false},
        // The port as the page's URL writes it: 443 spelled out is the default,
        // and a host in capitals is the same host.
        {"plugin:notification|notify", "https://" + service_host() + ":" + std::to_string(core::service_port()) + "/",
            "main", true},
        {"plugin:notification|notify", "HTTPS://EU." + service_host() + port_suffix() + "/", "main", true},
        {"plugin:notification|notify", "https://accounts.google.invalid/signin", "main", false},
        {"plugin:opener|open_url", "https://accounts.google.invalid/signin", "main", false},
        // The shell's own pages: the default set everywhere, the workspace set in main.
        {"plugin:window|title", "shell://localhost/", "main", true},
        {"plugin:window|title", "shell://localhost/index.html", "w7", true},
        {"plugin:app|version", "shell://localhost", "w2", true},
        {"plugin:app|set_app_theme", "shell://localhost/", "main", true},
        {"plugin:app|set_app_theme", "shell://localhost/", "w2", false},
        {"plugin:notification|notify", "shell://localhost/", "w2", true},
        {"plugin:updater|check", "shell://localhost/", "w2", true},
        {"plugin:opener|reveal_item_in_dir", "shell://localhost/", "w2", true},
        {"plugin:window|set_title", "shell://localhost/", "main", false},
        {"plugin:window|close", "shell://localhost/", "main", false},
        {"plugin:window-state|filename", "shell://localhost/", "main", false},
        {"plugin:global-shortcut|register", "shell://localhost/", "main", false},
        {"plugin:window|title", "shell://elsewhere/", "main", false},
        // Nothing that is not a service command, and no malformed page.
        {"set_unread", "shell://localhost/", "main", false},
        {"plugin:__BRIDGE_CHANNEL__|fetch", "shell://localhost/", "main", false},
        {"plugin:window|title", "", "main", false},
        {"plugin:window|title", "null", "main", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(access_allowed(c.command, c.page, c.window, c.window), c.allowed)
            << c.command << " from " << c.page << " in " << c.window;
}

} // namespace
} // namespace vesko::bridge
