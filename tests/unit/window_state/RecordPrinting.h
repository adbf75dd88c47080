#pragma once

// Readable failure messages for records: GoogleTest finds PrintTo by the
// record's namespace.

#include "window_state/StateFile.h"

#include <ostream>

namespace vesko::window_state {

inline void PrintTo(const WindowRecord& r, std::ostream* out)
{
    *out << serialize_state({{"record", r}});
}

} // namespace vesko::window_state
