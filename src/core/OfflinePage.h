#pragma once

// Keeps a window useful while the workspace cannot be reached. When the main
// frame's load fails for a network or resolver reason, the window shows the
// built-in start page in place of WebKit's error page, with the failed
// address still as the page's address (so Reload and the menus act on it),
// and loads that address again by itself: at once when the network comes
// back, otherwise after a delay that grows from a few seconds to a minute.
// Installed on every shell window by the assembly.

#include "core/Config.h"

#include <chrono>

typedef struct _GError GError;

namespace vesko::core {

class Window;

struct RetryDelays {
    std::chrono::milliseconds first {std::chrono::seconds(3)};
    std::chrono::milliseconds max {std::chrono::minutes(1)};
};

// The delay after `previous`: doubled, at most `delays.max`.
std::chrono::milliseconds next_retry_delay(std::chrono::milliseconds previous, const RetryDelays& delays);

// Whether a failed load means "not reachable now" (no route, refused, name not
// resolved, timed out), as opposed to a cancelled or refused navigation.
bool is_unreachable_error(const GError* error);

// Watches `window`'s web view for the life of the web view. `config` (the
// application's own record) must outlive it.
void install_offline_page(Window& window, const ConfigRecord& config, RetryDelays delays = {});

} // namespace vesko::core
