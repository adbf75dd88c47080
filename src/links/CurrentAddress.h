#pragma once

// The service address as the links code needs it, read afresh on every call
// so that it always follows VESKO_DESKTOP_URL.

#include <string>

namespace vesko::links {

// VESKO_DESKTOP_URL when it is an absolute URL, the default address
// otherwise. Unlike window creation it reports nothing: it is asked on every
// navigation, and the window that loads the address has already reported a
// bad value once.
std::string current_service_address();

} // namespace vesko::links
