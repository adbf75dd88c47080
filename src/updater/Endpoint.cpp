#include "updater/Endpoint.h"

#include "core/UriText.h"

#include <glib.h>

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

namespace vesko::updater {

namespace {

void replace_all(std::string& text, std::string_view pattern, std::string_view value)
{
    // Continue after the inserted value, so a value that holds the pattern
    // is never expanded again.
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + value.size()))
        text.replace(at, pattern.size(), value);
}

struct GUriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, GUriDeleter>;

// Percent-escapes are taken as they stand (only their syntax is checked), so
// an endpoint keeps exactly the bytes its author encoded.
constexpr auto kUriFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED);

Result<UriPtr> parse_absolute(std::string_view text)
{
    const std::string owned(text);
    g_autoptr(GError) error = nullptr;
    GUri* uri = g_uri_parse(owned.c_str(), kUriFlags, &error);
    if (uri == nullptr)
        return make_error(error != nullptr ? error->message : "invalid URL");
    return UriPtr(uri);
}

std::string lower_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

std::string encode_version(const Version& version)
{
    std::string encoded;
    for (char c : to_string(version)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '+') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            encoded += escape;
        } else {
            encoded += c;
        }
    }
    return encoded;
}

Result<std::string> expand_endpoint(std::string_view endpoint, const Placeholders& values)
{
    // The encoded forms first: they are what a URL parser makes of braces in
    // a path, while the plain forms can survive in a query.
    const std::array<std::pair<std::string_view, const std::string*>, 8> replacements {{
        {"%7B%7Bcurrent_version%7D%7D", &values.current_version},
        {"%7B%7Btarget%7D%7D", &values.target},
        {"%7B%7Barch%7D%7D", &values.arch},
        {"%7B%7Bbundle_type%7D%7D", &values.bundle_type},
        {"{{current_version}}", &values.current_version},
        {"{{target}}", &values.target},
        {"{{arch}}", &values.arch},
        {"{{bundle_type}}", &values.bundle_type},
    }};
    std::string text(endpoint);
    for (const auto& [pattern, value] : replacements)
        replace_all(text, pattern, *value);
    auto uri = parse_absolute(text);
    if (!uri)
        return tl::unexpected(uri.error());
    // The parser's own text: the scheme in lower case and characters that may
    // not stand raw in a request line (a space in a path) escaped.
    auto normalised = core::uri_text(uri->get());
    if (!normalised)
        return make_error("a URL whose path begins with \"//\" must have a host");
    return *normalised;
}

Result<std::string> url_scheme(std::string_view text)
{
    auto uri = parse_absolute(text);
    if (!uri)
        return tl::unexpected(uri.error());
    return lower_ascii(g_uri_get_scheme(uri->get()));
}

} // namespace vesko::updater
