/*
 * Unpacks a forwarded launch's (as, s) parameters into its argument list and working directory. It
 * refuses calls with too many arguments or too much text before any string is copied.
 */
#include "links/ForwardedArguments.h"

namespace vesko::links {

tl::expected<ForwardedArguments, ForwardedArgumentsError> read_forwarded_arguments(GVariant* parameters)
{
    // GDBus has already refused calls whose types do not match the
    // introspection data; this check only guards that promise.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)")))
        return tl::unexpected(ForwardedArgumentsError {kInvalidArgs, "ExecuteCallback takes (as argv, s cwd)"});

    g_autoptr(GVariant) argv = g_variant_get_child_value(parameters, 0);
    g_autoptr(GVariant) cwd_value = g_variant_get_child_value(parameters, 1);
    const std::size_t count = g_variant_n_children(argv);
    std::size_t bytes = g_variant_get_size(cwd_value);
    // Sizes are summed only when the count is within the limit, so an oversized array is never
    // walked; the total starts from the working directory's serialised size.
    if (count <= kMaxForwardedArguments)
        for (std::size_t i = 0; i < count; ++i) {
            g_autoptr(GVariant) entry = g_variant_get_child_value(argv, i);
            bytes += g_variant_get_size(entry);
        }
    // Either limit gives kLimitsExceeded, with a message naming both limits.
    if (count > kMaxForwardedArguments || bytes > kMaxForwardedBytes)
        return tl::unexpected(ForwardedArgumentsError {kLimitsExceeded,
            "ExecuteCallback accepts at most " + std::to_string(kMaxForwardedArguments) + " arguments and "
                + std::to_string(kMaxForwardedBytes) + " bytes of text in all"});

    ForwardedArguments launch;
    launch.arguments.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        g_autoptr(GVariant) entry = g_variant_get_child_value(argv, i);
        // Each string is copied into the result before its child variant is released at the end of
        // the iteration.
        launch.arguments.emplace_back(g_variant_get_string(entry, nullptr));
    }
    launch.cwd = g_variant_get_string(cwd_value, nullptr);
    return launch;
}

} // namespace vesko::links
