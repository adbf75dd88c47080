#pragma once

#include <string_view>

namespace vesko::core {

// Start-up failures end the process: one line on stderr, then abort() with no
// clean-up, so a half-started shell never lingers.
[[noreturn]] void fatal(std::string_view message);

} // namespace vesko::core
