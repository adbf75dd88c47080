#pragma once

// Puts the navigation policy on every web view the application creates: each
// top-level and frame navigation (redirects and the shell's own navigations
// included) is judged before it starts; a refused one is handed to the
// desktop's default handler and the page stays where it was. Requests for a
// new window are left unhandled, so they open nothing.

#include "core/Application.h"

namespace vesko::links {

void install_navigation_policy(core::Application& app);

} // namespace vesko::links
