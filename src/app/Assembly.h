#pragma once

// Puts the application together in its documented order: the framework's core
// services, the eight services, the program's command table and the set-up
// step. The process entry and the in-process tests build the same thing.

#include "core/Application.h"

#include <memory>
#include <string>
#include <vector>

namespace vesko::app {

// `package_kind` is the format the executable ships in (the packaging step
// builds one process entry per format).
std::unique_ptr<core::Application> assemble(
    std::vector<std::string> arguments, core::PackageKind package_kind = core::PackageKind::None);

// The set-up step: zoom index, menu bar, tray icon, global shortcuts, the
// deep-link subscription, then the main window.
Result<void> setup(core::Application& app);

} // namespace vesko::app
