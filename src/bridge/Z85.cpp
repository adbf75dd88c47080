/*
 * Encodes bytes as Z85 text, turning each four-byte group into five characters of the alphabet
 * below.
 */
#include "bridge/Z85.h"

#include <string_view>

namespace vesko::bridge {

namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kAlphabet.size() == 85);

} // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes)
{
    // An empty input passes and yields an empty text.
    if (bytes.size() % 4 != 0)
        return make_error("Z85 input must be a multiple of 4 bytes, not " + std::to_string(bytes.size()));
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // The four bytes are read most significant first.
        std::uint32_t value = std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16
            | std::uint32_t(bytes[i + 2]) << 8 | std::uint32_t(bytes[i + 3]);
        char group[5];
        // Digits are taken least significant first and written right to left. Bytes 0,0,0,85 give
        // the value 85, which becomes "00010".
        for (int digit = 4; digit >= 0; --digit) {
            group[digit] = kAlphabet[value % 85];
            value /= 85;
        }
        text.append(group, sizeof group);
    }
    return text;
}

} // namespace vesko::bridge
