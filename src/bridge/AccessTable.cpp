/*
 * Answers whether a page may call a service command, using a table built once from four
 * compiled-in command sets. Each set is expanded into one grant per command and page context,
 * keyed by the full command name, so a command that appears in several sets collects several
 * grants. access_allowed() looks up the name and parses the page URL into a lowercase scheme,
 * host, port and user-info flag. It allows the call when any grant's context matches the page and
 * its window list matches the label; an unknown command or an unparsable URL is refused.
 */
#include "bridge/AccessTable.h"

#include "core/Config.h"
#include "core/ShellScheme.h"

#include <glib.h>

#include <map>
#include <string>
#include <vector>

namespace vesko::bridge {

namespace {

// Local is the shell's own scheme on localhost; ServiceOrigin is exactly the service host;
// ServiceSubdomain is any host below it.
enum class Context { Local, ServiceOrigin, ServiceSubdomain };

struct Grant {
    Context context;
    std::vector<std::string_view> windows;  // glob: "*" or an exact label
};

struct NamespaceCommands {
    std::string_view service_namespace;
    std::vector<std::string_view> commands;
};

// The "default" set: the shell's own pages, in every window.
const std::vector<NamespaceCommands> kDefaultSet {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
                "framework_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                 "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                 "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                 "set_text", "text"}},
    {"notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                         "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                         "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                 "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                 "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                   "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                   "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                   "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                   "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier",
                   "start_dragging", "theme", "title"}},
};

// The "workspace" set: `main` only, for the shell's own pages and the service's
// https pages. Remote pages get nothing beyond it: they are not ours.
const std::vector<NamespaceCommands> kWorkspaceSet {
    {"notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                         "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                         "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"app", {"set_app_theme"}},
};

// Further grants for the service's pages. In every window: opening links in
// the browser (the opener itself only accepts mailto:, tel:, http(s): URLs).
// In `main`: what the workspace needs to answer "Check for Updates…" and run
// the update, and to close the resources that run creates.
const std::vector<NamespaceCommands> kServiceEveryWindow {
    {"opener", {"open_url"}},
};
const std::vector<NamespaceCommands> kServiceMain {
    {"event", {"listen", "unlisten"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"resources", {"close"}},
};

using Table = std::map<std::string, std::vector<Grant>, std::less<>>;

// Appends one grant per command and context; for example, a set of two commands with three
// contexts adds six grants, each carrying its own copy of the window list.
void add(Table& table, const std::vector<NamespaceCommands>& set, std::vector<Context> contexts,
    std::vector<std::string_view> windows)
{
    for (const auto& [ns, commands] : set)
        for (std::string_view command : commands)
            for (Context context : contexts)
                table["plugin:" + std::string(ns) + "|" + std::string(command)].push_back({context, windows});
}

const Table& table()
{
    // Built on the first call; a function-local static is initialised once, even when several
    // threads call at the same moment, and is never rebuilt.
    static const Table built = [] {
        Table t;
        add(t, kDefaultSet, {Context::Local}, {"*", "main"});
        // Workspace commands also appear in the default set, so plugin:notification|notify gets a
        // Local grant for every window from the line above, plus these three grants for `main`;
        // grants only ever add up.
        add(t, kWorkspaceSet, {Context::Local, Context::ServiceOrigin, Context::ServiceSubdomain}, {"main"});
        add(t, kServiceEveryWindow, {Context::ServiceOrigin, Context::ServiceSubdomain}, {"*"});
        add(t, kServiceMain, {Context::ServiceOrigin, Context::ServiceSubdomain}, {"main"});
        return t;
    }();
    return built;
}

struct PageOrigin {
    std::string scheme;
    std::string host;
    int port = -1;
    bool has_userinfo = false;
};

std::optional<PageOrigin> parse_page(std::string_view url)
{
    std::string text(url);
    // ENCODED keeps percent-escapes as written; a URL that fails to parse, or that has no host
    // because it has no authority part, is refused.
    g_autoptr(GUri) uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri || !g_uri_get_host(uri))
        return std::nullopt;
    // Lowercasing makes comparisons against lowercase names succeed whatever case the URL used.
    g_autofree char* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    g_autofree char* host = g_ascii_strdown(g_uri_get_host(uri), -1);
    return PageOrigin{scheme, host, g_uri_get_port(uri), g_uri_get_userinfo(uri) != nullptr};
}

bool context_matches(Context context, const PageOrigin& page)
{
    if (context == Context::Local)
        return page.scheme == core::kShellScheme && page.host == "localhost";
    // The remote grants are https only, on the service's own port, without
    // user info: a plain-http page on the same host could be anyone on the
    // path, and another port on it may be another program.
    int port = page.port == -1 ? 443 : page.port;
    if (page.scheme != "https" || page.has_userinfo || port != core::service_port())
        return false;
    std::string_view service = core::service_host();
    if (context == Context::ServiceOrigin)
        return page.host == service;
    // Only a proper subdomain passes. With a service host of example.com (11 chars), a.example.com
    // (13) passes: 13 > 12, and the character before the suffix is '.'. badexample.com fails
    // because that character is 'd', and the bare host fails the length check.
    return page.host.size() > service.size() + 1 && page.host.ends_with(service)
        && page.host[page.host.size() - service.size() - 1] == '.';
}

bool label_matches(const std::vector<std::string_view>& patterns, std::string_view label)
{
    // A window matches when any pattern is "*" or equals the label exactly; an empty pattern list
    // matches nothing.
    for (std::string_view pattern : patterns)
        if (pattern == "*" || pattern == label)
            return true;
    return false;
}

} // namespace

bool access_allowed(std::string_view command, std::string_view page_url, std::string_view window_label,
    std::string_view)
{
    auto grants = table().find(command);
    if (grants == table().end())
        return false;
    auto page = parse_page(page_url);
    if (!page)
        return false;
    // Grants are tried in insertion order, but the result depends only on whether any of them
    // matches.
    for (const Grant& grant : grants->second)
        if (context_matches(grant.context, *page) && label_matches(grant.windows, window_label))
            return true;
    return false;
}

} // namespace vesko::bridge
