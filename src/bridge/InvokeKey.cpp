/*
 * Makes the invoke key from the kernel's random source, checks a received key against it, and
 * builds the stderr line for a refused call. Generation loops until every key byte is filled and
 * ends the process on any failure other than an interrupt. Comparison visits every character
 * before deciding.
 */
#include "bridge/InvokeKey.h"

#include "bridge/Z85.h"
#include "core/Fatal.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vesko::bridge {

namespace {

// The most characters of a received key that the log line shows; anything past them becomes "...".
constexpr std::size_t kLoggedKeyLength = 64;

} // namespace

std::string generate_invoke_key()
{
    std::array<std::uint8_t, kInvokeKeyBytes> bytes {};
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked, so the loop resumes at `filled` until all
    // kInvokeKeyBytes are set; EINTR retries without moving forward.
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            core::fatal(std::string("failed to generate the invoke key: getrandom: ") + std::strerror(errno));
        }
        filled += std::size_t(got);
    }
    // 16 bytes are four groups of four, so this yields 20 characters and the error branch does not
    // fire for this size.
    auto key = z85_encode(bytes);
    if (!key)
        core::fatal("failed to generate the invoke key: " + key.error().message);
    return *key;
}

bool invoke_key_matches(std::string_view expected, std::string_view received)
{
    // Unequal lengths return at once; only the character loop below takes the same time wherever
    // the texts differ.
    if (expected.size() != received.size())
        return false;
    // Each XOR is nonzero where the characters differ and OR keeps any set bit, so one difference
    // anywhere leaves this nonzero; the loop never exits early.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ received[i]);
    return difference == 0;
}

std::string wrong_key_line(std::string_view expected, std::string_view received)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (char c : received.substr(0, kLoggedKeyLength)) {
        auto byte = static_cast<unsigned char>(c);
        // Printable ASCII stays as it is, but a backslash is escaped too, so a received "\x41"
        // cannot pass for an escape made here. A newline byte 0x0a becomes "\x0a" (kHex[0] then
        // kHex[10]).
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        }
    }
    if (received.size() > kLoggedKeyLength)
        shown += "...";
    return "bridge: refused a page call with a wrong invoke key: expected " + std::string(expected) + ", received "
        + shown;
}

} // namespace vesko::bridge
