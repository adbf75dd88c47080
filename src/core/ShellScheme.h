#pragma once

// The shell's own origin, shell://localhost/, which serves the built-in page
// from the embedded, Brotli-compressed file table.

#include "core/Config.h"
#include "core/Result.h"

#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace vesko::core {

inline constexpr std::string_view kShellScheme = "shell";
inline constexpr std::string_view kShellOrigin = "shell://localhost";

// The decompressed file for a request path, with the fallbacks: path,
// path + ".html", path + "/index.html", then "index.html".
[[nodiscard]] Result<std::string> serve_shell_path(const ConfigRecord& config, std::string_view path);

// Answers shell:// requests in `context`; the scheme counts as secure.
void register_shell_scheme(WebKitWebContext* context, const ConfigRecord& config);

} // namespace vesko::core
