#pragma once

// The shell's deep-link routine: a link such as vesko://open/inbox becomes a
// navigation of `main` to that page of the service. Links come from the
// deep-link service's announcement and from launches that a later process
// forwarded; every text yields a target, there is no error case.

#include "core/AppHandle.h"
#include "links/LinkText.h"

#include <string>
#include <string_view>

namespace vesko::links {

// Shows `main` (creating it if need be) and navigates it to the link's
// target. Main thread.
void open_deep_link(core::AppHandle app, std::string_view link);

// Subscribes the routine to the deep-link service's new-link announcement:
// the first URL of each announcement is followed. Called from the set-up
// step, so a link announced while the services started is not acted on.
void subscribe_deep_links(core::AppHandle app);

} // namespace vesko::links
