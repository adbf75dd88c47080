#pragma once

// The parameters of a forwarded launch (ExecuteCallback's "(as argv, s cwd)")
// as the running instance reads them. Any process on the session bus may make
// that call, so the launch is bounded before anything looks at it.

#include <glib.h>
#include <tl/expected.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace vesko::links {

// Bounds on what a caller may forward: far beyond any real command line, far
// below what would cost the running instance real memory or time.
inline constexpr std::size_t kMaxForwardedArguments = 256;
inline constexpr std::size_t kMaxForwardedBytes = 64 * 1024;

inline constexpr const char* kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";
inline constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

struct ForwardedArguments {
    std::vector<std::string> arguments;
    std::string cwd;
};

// What the caller is answered when the launch is refused.
struct ForwardedArgumentsError {
    const char* name;  // a D-Bus error name
    std::string message;
};

[[nodiscard]] tl::expected<ForwardedArguments, ForwardedArgumentsError> read_forwarded_arguments(GVariant* parameters);

} // namespace vesko::links
