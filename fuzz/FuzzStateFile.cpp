// The state-file reader. What it accepts must survive the writer and read
// back the same: a file the shell writes is one it can read again.
#include "window_state/StateFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vesko::window_state;
    auto records = parse_state(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!records)
        return 0;
    auto again = parse_state(serialize_state(*records));
    if (!again || *again != *records)
        std::abort();
    return 0;
}
