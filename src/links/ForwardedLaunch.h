#pragma once

// What the running instance does with a launch that a later process forwarded
// to it: the deep-link service checks the arguments (and may announce a link),
// `main` comes to the front, and the first argument that begins with
// "vesko://" is followed as it was given. A link as the only argument is so
// followed twice, to the same page; a link among other arguments once.

#include "core/AppHandle.h"

#include <string>
#include <vector>

namespace vesko::links {

// Main thread. The working directory is not used.
void handle_forwarded_launch(core::AppHandle app, const std::vector<std::string>& arguments, const std::string& cwd);

} // namespace vesko::links
