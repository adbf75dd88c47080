#pragma once

// The program's own page command `set_unread`: open to every page in every
// window (the access table does not judge it), it sets the unread count on the
// application's launcher entry.

#include "core/AppHandle.h"
#include "core/Command.h"
#include "core/Config.h"

#include <string>

namespace vesko::notify {

// The desktop entry whose launcher icon carries the badge: the product name
// followed by ".desktop".
std::string launcher_entry_id(const core::ConfigRecord& config);

// Reads "count" (a signed 64-bit integer); a count above 0 shows the badge,
// anything else removes it. Succeeds whenever the count reads, also without a
// `main` window, without libunity and without a launcher.
void set_unread(core::AppHandle app, core::Invocation& call);

} // namespace vesko::notify
