// The service origin that a normal build compiles into core/Config.cpp from
// its CMake cache; the fuzz targets need only these two of its values, not
// the embedded assets that come with the rest of that file.
#include "core/Config.h"

namespace vesko::core {

std::string_view service_origin()
{
    return "https://app.vesko.test";
}

std::string_view service_host()
{
    return "app.vesko.test";
}

} // namespace vesko::core
