#pragma once

// The script that sends a page to another address. Pure text: running it is
// the window's business (Windows.h).

#include <string>
#include <string_view>

namespace vesko::core {

// "window.location.assign(<target as a JSON string literal>)". Invalid UTF-8
// is replaced, so the script is always one well-formed call.
std::string navigate_script(std::string_view target);

} // namespace vesko::core
