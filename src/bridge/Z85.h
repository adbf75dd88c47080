#pragma once

// Z85, the ZeroMQ base-85 text encoding: every four bytes, read big-endian,
// become five characters of an 85-letter alphabet that needs no quoting in
// JSON, HTTP headers or JavaScript strings. The invoke key is written in it.

#include "core/Result.h"

#include <cstdint>
#include <span>
#include <string>

namespace vesko::bridge {

// Fails unless the input is a whole number of four-byte groups.
[[nodiscard]] Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

} // namespace vesko::bridge
