#pragma once

// A parsed URI written back as text. GLib's parser accepts some texts that
// its writer refuses (a path that begins with "//" but no host, which would
// read back as a host): such a URI has no text, and callers treat it as not a
// URL at all rather than receive a null string.

#include <glib.h>

#include <optional>
#include <string>

namespace vesko::core {

std::optional<std::string> uri_text(GUri* uri);

} // namespace vesko::core
