#pragma once

// Release signatures in the minisign formats: the public-key text, the
// four-line signature text, and the check of both Ed25519 signatures (the
// arithmetic is libsodium's). Both arrive Base64-encoded from outside.

#include "core/Result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vesko::updater {

inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm
    = "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kWrongKey = "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";

struct PublicKey {
    std::array<std::uint8_t, 2> algorithm {};
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 32> key {};
};

struct Signature {
    std::array<std::uint8_t, 2> algorithm {};  // "Ed": over the bytes; "ED": over their BLAKE2b-512
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 64> signature {};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature {};
};

// Strict standard Base64; the error is the decoder's ("Invalid symbol 33,
// offset 4.", ...).
[[nodiscard]] Result<std::string> decode_base64(std::string_view text);

// The Base64 of a public-key file, as the updater settings hold it.
[[nodiscard]] Result<PublicKey> read_public_key(std::string_view base64_text);
// The Base64 of a signature file, as a manifest holds it.
[[nodiscard]] Result<Signature> read_signature(std::string_view base64_text);

// Checks the key id, then the signature over `data`, then the global
// signature over the signature and the trusted comment.
[[nodiscard]] Result<void> verify_signature(std::span<const std::uint8_t> data, const PublicKey& key,
    const Signature& signature);

// All of the above, in the order a release is checked.
[[nodiscard]] Result<void> verify_release(std::span<const std::uint8_t> data, std::string_view pubkey_base64,
    std::string_view signature_base64);

} // namespace vesko::updater
