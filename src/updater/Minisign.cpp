#include "updater/Minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vesko::updater {

namespace {

// A key file is two short lines and a signature file four; anything near this
// size is not one, and is refused before it is decoded.
constexpr std::size_t kMaxText = 64 * 1024;

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyRecordSize = 42;
constexpr std::size_t kSignatureRecordSize = 74;

void ensure_sodium()
{
    // sodium_init is safe to call from several threads and more than once.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
}

bool is_base64_symbol(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

unsigned base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return unsigned(c - 'A');
    if (c >= 'a' && c <= 'z')
        return unsigned(c - 'a') + 26;
    if (c >= '0' && c <= '9')
        return unsigned(c - '0') + 52;
    return c == '+' ? 62 : 63;
}

std::string invalid_symbol(std::string_view what, std::string_view text, std::size_t offset)
{
    return std::string(what) + " " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset "
        + std::to_string(offset) + ".";
}

// Says where and why libsodium's strict decoder refused `text`; the decoder
// itself decides, this only explains.
std::string explain_base64_failure(std::string_view text)
{
    std::size_t symbols = 0;
    while (symbols < text.size() && is_base64_symbol(text[symbols]))
        ++symbols;
    if (symbols < text.size() && text[symbols] != '=')
        return invalid_symbol("Invalid symbol", text, symbols);
    std::size_t padding = 0;
    while (symbols + padding < text.size() && text[symbols + padding] == '=')
        ++padding;
    if (symbols + padding < text.size())
        return invalid_symbol("Invalid symbol", text, symbols + padding);
    if (symbols % 4 == 1)
        return "Invalid input length";
    if (padding != (4 - symbols % 4) % 4)
        return "Invalid padding";
    // Two or three symbols in the last group leave bits that must be zero.
    const std::size_t spare_bits = symbols % 4 == 2 ? 4 : symbols % 4 == 3 ? 2 : 0;
    if (spare_bits && (base64_value(text[symbols - 1]) & ((1u << spare_bits) - 1)))
        return invalid_symbol("Invalid last symbol", text, symbols - 1);
    return "Invalid input length";
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else
            return false;
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

std::string not_utf8_message(std::string_view base64_text)
{
    return "The signature " + std::string(base64_text)
        + " could not be decoded, please check if it is a valid base64 string. The signature must be the "
          "contents of the `.sig` file made by the packaging tool, as a string.";
}

// The outer layer shared by key and signature: bounded Base64 of UTF-8 text.
Result<std::string> decode_outer(std::string_view base64_text)
{
    if (base64_text.size() > kMaxText)
        return make_error(std::string(kInvalidEncoding));
    auto text = decode_base64(base64_text);
    if (!text)
        return text;
    if (!is_utf8(*text))
        return make_error(not_utf8_message(base64_text));
    return text;
}

// Lines split on "\n". A final newline ends the last line rather than starting
// an empty one, and a "\r" before a newline is dropped, so files written on
// any system read the same.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The Base64 of one fixed-size record inside a file; any other size, or text
// that is not Base64, is a malformed file.
template <std::size_t N>
Result<std::array<std::uint8_t, N>> decode_record(std::string_view line)
{
    auto bytes = decode_base64(line);
    if (!bytes || bytes->size() != N)
        return make_error(std::string(kInvalidEncoding));
    std::array<std::uint8_t, N> record {};
    std::memcpy(record.data(), bytes->data(), N);
    return record;
}

template <std::size_t N, std::size_t M>
void copy_part(std::array<std::uint8_t, N>& to, const std::array<std::uint8_t, M>& from, std::size_t offset)
{
    static_assert(N <= M);
    std::memcpy(to.data(), from.data() + offset, N);
}

// "Ed" signs the bytes themselves, "ED" their BLAKE2b-512 digest.
bool known_algorithm(const std::array<std::uint8_t, 2>& algorithm)
{
    return algorithm[0] == 'E' && (algorithm[1] == 'd' || algorithm[1] == 'D');
}

} // namespace

Result<std::string> decode_base64(std::string_view text)
{
    ensure_sodium();
    // libsodium's decoder takes some bytes above 0x7F for symbols, so the
    // alphabet is checked here first.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return is_base64_symbol(c) || c == '='; }))
        return make_error(explain_base64_failure(text));
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    const int status = sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
    if (status != 0 || end != text.data() + text.size())
        return make_error(explain_base64_failure(text));
    bytes.resize(length);
    return bytes;
}

Result<PublicKey> read_public_key(std::string_view base64_text)
{
    auto text = decode_outer(base64_text);
    if (!text)
        return make_error(text.error().message);
    const auto lines = split_lines(*text);
    if (lines.size() < 2)
        return make_error(std::string(kInvalidEncoding));
    auto record = decode_record<kKeyRecordSize>(lines[1]);
    if (!record)
        return make_error(record.error().message);
    PublicKey key;
    copy_part(key.algorithm, *record, 0);
    copy_part(key.key_id, *record, 2);
    copy_part(key.key, *record, 10);
    if (!known_algorithm(key.algorithm))
        return make_error(std::string(kUnsupportedAlgorithm));
    return key;
}

Result<Signature> read_signature(std::string_view base64_text)
{
    auto text = decode_outer(base64_text);
    if (!text)
        return make_error(text.error().message);
    const auto lines = split_lines(*text);
    if (lines.size() < 4)
        return make_error(std::string(kInvalidEncoding));
    auto record = decode_record<kSignatureRecordSize>(lines[1]);
    if (!record)
        return make_error(record.error().message);
    if (!lines[2].starts_with(kTrustedPrefix))
        return make_error(std::string(kInvalidEncoding));
    auto global = decode_record<64>(lines[3]);
    if (!global)
        return make_error(global.error().message);

    Signature signature;
    copy_part(signature.algorithm, *record, 0);
    copy_part(signature.key_id, *record, 2);
    copy_part(signature.signature, *record, 10);
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    signature.global_signature = *global;
    if (!known_algorithm(signature.algorithm))
        return make_error(std::string(kUnsupportedAlgorithm));
    return signature;
}

Result<void> verify_signature(std::span<const std::uint8_t> data, const PublicKey& key, const Signature& signature)
{
    ensure_sodium();
    // Compared before any arithmetic, so a release signed with another key
    // is named as such instead of as a corrupt package.
    if (signature.key_id != key.key_id)
        return make_error(std::string(kWrongKey));
    if (!known_algorithm(signature.algorithm))
        return make_error(std::string(kUnsupportedAlgorithm));

    bool valid = false;
    if (signature.algorithm[1] == 'D') {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest {};
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, digest.size());
        // Fed in slices so a package of any size is hashed without a length
        // that the library's types cannot carry.
        constexpr std::size_t kSlice = std::size_t(1) << 30;
        for (std::size_t offset = 0; offset < data.size(); offset += kSlice) {
            const std::size_t length = std::min(kSlice, data.size() - offset);
            crypto_generichash_update(&state, data.data() + offset, length);
        }
        crypto_generichash_final(&state, digest.data(), digest.size());
        valid = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data())
            == 0;
    } else {
        valid = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data())
            == 0;
    }
    if (!valid)
        return make_error(std::string(kVerificationFailed));

    // The trusted comment is covered by its own signature, together with the
    // signature it belongs to, so neither can be swapped for another.
    std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
            key.key.data())
        != 0)
        return make_error(std::string(kVerificationFailed));
    return {};
}

Result<void> verify_release(std::span<const std::uint8_t> data, std::string_view pubkey_base64,
    std::string_view signature_base64)
{
    auto key = read_public_key(pubkey_base64);
    if (!key)
        return make_error(key.error().message);
    auto signature = read_signature(signature_base64);
    if (!signature)
        return make_error(signature.error().message);
    return verify_signature(data, *key, *signature);
}

} // namespace vesko::updater
