/*
 * Follows the same rule as core::usable_service_address, silently falling back to the default
 * address.
 */
#include "links/CurrentAddress.h"

#include "core/ServiceAddress.h"

namespace vesko::links {

std::string current_service_address()
{
    std::string address = core::resolve_service_address();
    if (!core::parse_absolute_url(address))
        return core::default_service_address();
    return address;
}

} // namespace vesko::links
