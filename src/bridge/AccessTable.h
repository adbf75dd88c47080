#pragma once

// Which pages may call which service commands: the compiled-in grants of the
// "default" set (the shell's own pages, every window) and the "workspace" set
// (`main` only, including the remote service pages). The bridge asks it for
// every service command except the channel fetch; the program's own commands
// are never checked.

#include <string_view>

namespace vesko::bridge {

// True when a page at `page_url` in the given window / web view may call
// `command` ("plugin:<namespace>|<command>").
bool access_allowed(std::string_view command, std::string_view page_url, std::string_view window_label,
    std::string_view webview_label);

} // namespace vesko::bridge
