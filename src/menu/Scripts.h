#pragma once

// Scripts the menu actions run in the page of `main`. Their texts are exact:
// the workspace page and its tests know them as they stand, indentation
// included.

#include <string_view>

namespace vesko::menu::scripts {

inline constexpr std::string_view kBack = "window.history.back()";
inline constexpr std::string_view kForward = "window.history.forward()";
inline constexpr std::string_view kDevtoolsNotice =
    "console.info('Developer tools are available in development builds.')";

// Loads the same address with `_` set to the current time, so the page is
// fetched anew without a new history entry.
inline constexpr std::string_view kHardReload =
    "(() => {\n"
    "                         const url = new URL(window.location.href);\n"
    "                         url.searchParams.set('_', Date.now().toString());\n"
    "                         window.location.replace(url.toString());\n"
    "                       })()";

// The key press the workspace answers with its quick-find palette, on the
// window first and then on the document.
inline constexpr std::string_view kPalette =
    "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', metaKey: true, bubbles: true }));\n"
    "               document.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', metaKey: true, bubbles: true "
    "}));";

} // namespace vesko::menu::scripts
