// The minisign readers and the release check, on a key text, a signature
// text and package bytes (the input's first two lines and the rest). Base64
// that decodes must be the canonical text of what it decodes to, and a
// release that verifies must have a key and a signature that read and agree.
#include "updater/Minisign.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vesko::updater;

std::string_view next_line(std::string_view& input)
{
    const std::size_t newline = input.find('\n');
    const std::string_view line = input.substr(0, newline);
    input.remove_prefix(newline == std::string_view::npos ? input.size() : newline + 1);
    return line;
}

void check_canonical(std::string_view text)
{
    auto decoded = decode_base64(text);
    if (!decoded) {
        if (decoded.error().message.empty())
            std::abort();
        return;
    }
    g_autofree char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(decoded->data()), decoded->size());
    if (text != encoded)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view key_text = next_line(input);
    const std::string_view signature_text = next_line(input);
    const auto* package = reinterpret_cast<const std::uint8_t*>(input.data());

    check_canonical(key_text);
    check_canonical(signature_text);
    auto key = read_public_key(key_text);
    auto signature = read_signature(signature_text);
    auto verified = verify_release({package, input.size()}, key_text, signature_text);
    if (!verified && verified.error().message.empty())
        std::abort();
    if (verified && (!key || !signature || !verify_signature({package, input.size()}, *key, *signature)))
        std::abort();
    if (key && signature && verify_signature({package, input.size()}, *key, *signature).has_value() != verified.has_value())
        std::abort();
    return 0;
}
