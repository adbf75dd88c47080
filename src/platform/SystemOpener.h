#pragma once

// Hands an address to the desktop's default handler for its scheme (the
// browser for http and https, the mail program for mailto:, the shell itself
// for vesko: where the desktop entry claims it). Nothing waits for the
// handler, and whether it could be started is not reported: every caller
// ignores the outcome.

#include <string_view>

namespace vesko::platform {

void open_with_system(std::string_view address);

} // namespace vesko::platform
