#pragma once

// The invoke key: a secret that only the shell's own page scripts hold, so
// that a request to the bridge that did not come through them (a page's own
// fetch to the bridge scheme, a hand-made handler message) is never run.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesko::bridge {

inline constexpr std::size_t kInvokeKeyBytes = 16;

// 16 bytes from the operating system's random source, Z85-encoded (20
// characters). A random source that fails ends the process: a guessable key
// would open the bridge to every page.
std::string generate_invoke_key();

// Compares in time independent of where the texts differ, so that timing
// does not reveal how much of a guessed key was right.
bool invoke_key_matches(std::string_view expected, std::string_view received);

// The stderr line for a refused call: both keys, the received one made
// printable and cut short, so a page cannot write arbitrary text into the log.
std::string wrong_key_line(std::string_view expected, std::string_view received);

} // namespace vesko::bridge
