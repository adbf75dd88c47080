/*
 * Derives the service address from VESKO_DESKTOP_URL, falling back to the default address, and
 * checks it with GLib's URI parser. resolve_service_address only reads the variable;
 * parse_absolute_url validates; usable_service_address and loadable_service_address both pick the
 * default when validation fails, the latter also printing the bad value to stderr.
 */
#include "core/ServiceAddress.h"

#include "core/Config.h"

#include <glib.h>

#include <cstdio>

namespace vesko::core {

std::string default_service_address()
{
    return std::string(service_origin()) + "/dashboard";
}

std::string resolve_service_address()
{
    const char* value = g_getenv(kServiceAddressVariable);
    if (!value || !g_utf8_validate(value, -1, nullptr))
        return default_service_address();
    return value;
}

std::string address_origin(std::string_view address)
{
    // Split at every "/" and join the first three pieces again.
    std::string origin;
    size_t start = 0;
    for (int piece = 0; piece < 3; ++piece) {
        size_t slash = address.find('/', start);
        if (piece > 0)
            origin += '/';
        origin += address.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return origin;
}

Result<std::string> parse_absolute_url(std::string_view text)
{
    std::string value(text);
    g_autoptr(GError) error = nullptr;
    // g_uri_parse fails on text without a scheme, so a relative address is an error here, and the
    // parser's own message becomes the error text.
    g_autoptr(GUri) uri = g_uri_parse(value.c_str(), G_URI_FLAGS_ENCODED, &error);
    if (!uri)
        return make_error(error->message);
    const char* host = g_uri_get_host(uri);
    std::string_view scheme = g_uri_get_scheme(uri);
    // A hierarchical web address without a host cannot be loaded.
    if ((scheme == "http" || scheme == "https") && (!host || !*host))
        return make_error("missing host");
    // The caller gets its own text back, not a string rebuilt from the parsed URI.
    return value;
}

std::string usable_service_address()
{
    std::string address = resolve_service_address();
    return parse_absolute_url(address) ? address : default_service_address();
}

std::string loadable_service_address()
{
    std::string address = resolve_service_address();
    if (auto parsed = parse_absolute_url(address); !parsed) {
        std::fprintf(stderr, "%s is not an absolute URL (%s), using %s: \"%s\"\n", kServiceAddressVariable,
            parsed.error().message.c_str(), default_service_address().c_str(), address.c_str());
        return default_service_address();
    }
    return address;
}

} // namespace vesko::core
