#pragma once

// Running the system's package manager with elevated rights: pkexec, then a
// graphical password prompt (zenity, then kdialog) fed to `sudo -S`, then
// plain sudo on the terminal. Blocks; call it from a worker.

#include "core/Result.h"

#include <filesystem>
#include <string>

namespace vesko::platform {

// Runs `command option package` (e.g. dpkg -i /tmp/.../package.deb) as root.
// The error is "Failed to install package" when the last resort ran and
// failed, or the system's message when sudo could not be started.
[[nodiscard]] Result<void> run_privileged_install(const std::string& command, const std::string& option,
    const std::filesystem::path& package);

} // namespace vesko::platform
