// A link text and a service address (the input's first line and the rest):
// the deep-link routine's target and its Navigate script, the link check of
// the deep-link service, and the navigation decision on the same texts.
#include "links/LinkText.h"
#include "links/NavigationPolicy.h"
#include "NavigateCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vesko;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view link = input.substr(0, newline);
    const std::string_view address = newline == std::string_view::npos ? std::string_view("https://app.vesko.test/dashboard")
                                                                        : input.substr(newline + 1);

    check_navigate_script(links::deep_link_target(link, address));

    // What the deep-link service announces is a link that reads as itself.
    if (auto parsed = links::parse_link(link))
        if (links::parse_link(*parsed) != parsed)
            std::abort();

    const std::string_view authority = links::authority_text(link);
    if (authority.size() > link.size())
        std::abort();
    (void)links::decide_navigation(link, address);
    // The address in use is always a place a window may go.
    if (links::decide_navigation(address, address) != links::NavigationVerdict::Allow)
        std::abort();
    return 0;
}
