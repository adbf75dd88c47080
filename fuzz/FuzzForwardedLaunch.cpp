// A forwarded launch as another process on the bus may send it: any bytes as
// the serialised "(as argv, s cwd)" of ExecuteCallback. What is accepted is
// within the bounds, and the link it carries reaches the page as one
// well-formed Navigate script.
#include "links/ForwardedArguments.h"
#include "links/LinkText.h"
#include "NavigateCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vesko::links;
    // Untrusted, as GDBus hands over a message from the wire.
    g_autoptr(GBytes) bytes = g_bytes_new(data, size);
    g_autoptr(GVariant) parameters = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(ass)"), bytes, FALSE));
    auto launch = read_forwarded_arguments(parameters);
    if (!launch)
        return 0;
    if (launch->arguments.size() > kMaxForwardedArguments)
        std::abort();
    std::size_t total = launch->cwd.size();
    for (const std::string& argument : launch->arguments) {
        total += argument.size();
        (void)parse_link(argument);
    }
    if (total > kMaxForwardedBytes)
        std::abort();
    if (auto link = first_link_argument(launch->arguments))
        check_navigate_script(deep_link_target(*link, "https://app.vesko.test/dashboard"));
    return 0;
}
