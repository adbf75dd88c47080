/*
 * Reads a page's call from either transport: one JSON message text, or a scheme request's path,
 * headers and body. For a message, KeyScan walks the text as SAX events to pull out only the
 * top-level invoke key. Only when `invoke_key_matches` accepts that key is the text fully parsed
 * under the JSON limits and checked field by field into a CallRequest. For a scheme call,
 * `read_scheme_head` checks the headers, the command in the path and the Content-Type before it
 * takes out and compares the key; only then should `read_scheme_body` turn the body into a
 * payload.
 */
#include "bridge/CallReader.h"

#include "bridge/InvokeKey.h"

#include <glib.h>

#include <optional>

namespace vesko::bridge {

namespace {

using Json = core::Json;

// These are the subjects named in error texts, such as the message being too large, too deep or
// unreadable.
constexpr std::string_view kMessage = "the bridge message";
constexpr std::string_view kBody = "the request body";
constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kBytesType = "application/octet-stream";

// Finds the top-level `__BRIDGE_INVOKE_KEY__` string of a message without
// building any value, within the depth limit, and stops as soon as it has it.
class KeyScan final : public nlohmann::json_sax<Json> {
public:
    // Depth 0 is the top-level value before any container is entered, and depth 1 is inside the
    // top-level object. When `enter()` refuses a level, the parse stops and `too_deep()` reports
    // it.
    explicit KeyScan(std::size_t max_depth) : m_depth(max_depth) { }

    // `found` holds the key once seen. `not_an_object` is set when the top-level value is a scalar
    // or an array.
    std::optional<std::string> found;
    bool not_an_object = false;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool string(string_t& value) override
    {
        // The flag is true only for the value right after the top-level key field. A non-string
        // value there, such as {"__BRIDGE_INVOKE_KEY__": 5}, goes through `scalar()`, which clears
        // the flag, so the scan runs to the end and the message is said to lack the key.
        if (m_at_key_value) {
            found = std::move(value);
            return false;  // found: the rest is read by the full parse
        }
        return scalar();
    }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool key(string_t& name) override
    {
        // Only top-level keys count: in {"a":{"__BRIDGE_INVOKE_KEY__":"x"}} the key sits at depth
        // 2 and is ignored.
        m_at_key_value = m_depth.depth() == 1 && name == kKeyField;
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    // Returning false ends the parse. Only whether a reason was recorded matters to `scan_key`.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        m_reason = error.what();
        return false;
    }

    bool too_deep() const { return m_depth.exceeded(); }
    const std::string& reason() const { return m_reason; }

private:
    // At depth 0 a scalar is the whole document, so the message cannot be an object and the scan
    // stops at once.
    bool scalar()
    {
        m_at_key_value = false;
        if (m_depth.depth() == 0) {
            not_an_object = true;
            return false;
        }
        return true;
    }
    // A top-level array is refused outright, while nested arrays and all objects count against the
    // depth limit.
    bool open(bool object)
    {
        m_at_key_value = false;
        if (m_depth.depth() == 0 && !object) {
            not_an_object = true;
            return false;
        }
        return m_depth.enter();
    }
    bool close()
    {
        m_at_key_value = false;
        m_depth.leave();
        return true;
    }

    core::DepthGuard m_depth;
    bool m_at_key_value = false;
    std::string m_reason;
};

// The key of a message, or the error that answers it.
Result<std::string> scan_key(std::string_view text, const core::JsonLimits& limits)
{
    // The checks below run in a fixed order, and the first match wins. A found key wins even if
    // the text after it is broken, because that text is only judged by the full parse later. For
    // example, "[1]" gives "not a JSON object", and "{" gives "not valid JSON".
    KeyScan scan(limits.max_depth);
    try {
        // Strict mode makes trailing text after a complete value an error, unless the scan has
        // already stopped at the key.
        Json::sax_parse(text, &scan, Json::input_format_t::json, true);
    } catch (const std::exception& e) {
        return make_error(std::string(kMessage) + " cannot be read: " + e.what());
    }
    if (scan.found)
        return std::move(*scan.found);
    if (scan.too_deep())
        return make_error(core::too_deep_error(kMessage, limits));
    if (scan.not_an_object)
        return make_error("the bridge message is not a JSON object");
    if (!scan.reason().empty())
        return make_error("the bridge message is not valid JSON");
    return make_error("the bridge message lacks `" + std::string(kKeyField) + "`");
}

// Every field is checked before it is read: the message is page input, and a
// type the reader did not expect must not become an exception in WebKit's
// callback.
Result<CallRequest> read_fields(const Json& json)
{
    // A field that is absent or not a string is reported as lacking.
    auto text_field = [&](std::string_view name) -> Result<std::string> {
        auto it = json.find(name);
        if (it == json.end() || !it->is_string())
            return make_error("the bridge message lacks `" + std::string(name) + "`");
        return it->get<std::string>();
    };
    // `callback` and `error` must be non-negative integers. They are only checked here; nothing
    // from them is stored in the request.
    for (std::string_view name : {"callback", "error"}) {
        auto it = json.find(name);
        if (it == json.end() || !it->is_number_unsigned())
            return make_error("the bridge message lacks `" + std::string(name) + "`");
    }

    CallRequest request;
    auto command = text_field("cmd");
    auto origin = text_field("origin");
    // `cmd` is checked before `origin`, so when both are bad the error names `cmd`.
    for (auto* field : {&command, &origin})
        if (!*field)
            return tl::unexpected(field->error());
    request.command = std::move(*command);
    request.origin = std::move(*origin);

    auto payload_field = json.find("payload");
    // A missing payload becomes an empty object.
    Json payload = payload_field == json.end() ? Json::object() : *payload_field;
    auto binary = json.find("binary");
    // Only `binary: true` reads the payload as bytes; false, absent or non-boolean leaves it as
    // JSON. For example, [0,255] gives two bytes, while [256], [-1] and [1.5] all fail the check.
    if (binary != json.end() && binary->is_boolean() && binary->get<bool>()) {
        core::Bytes bytes;
        if (!payload.is_array())
            return make_error("the bridge message's binary payload is not a byte array");
        bytes.reserve(payload.size());
        for (const auto& byte : payload) {
            if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255)
                return make_error("the bridge message's binary payload is not a byte array");
            bytes.push_back(byte.get<std::uint8_t>());
        }
        request.payload = std::move(bytes);
    } else {
        request.payload = std::move(payload);
    }

    // Options that are not an object, and header values that are not strings, are skipped without
    // an error.
    auto options = json.find("options");
    if (options != json.end() && options->is_object()) {
        auto headers = options->find("headers");
        if (headers != options->end() && headers->is_object())
            for (const auto& [name, header] : headers->items())
                if (header.is_string())
                    request.headers[name] = header.get<std::string>();
    }
    // The frame marker is the script's, never the caller's header.
    auto frame = json.find("frame");
    // This runs after the caller's headers are copied, so it overwrites any Bridge-Frame sent in
    // options. A missing or non-string `frame` stores an empty string.
    request.headers[std::string(kFrameHeader)] =
        frame != json.end() && frame->is_string() ? frame->get<std::string>() : std::string();
    return request;
}

Result<std::string> read_command(const char* path)
{
    // The path must be "/" followed by at least one character; a null path or a lone "/" has no
    // command.
    if (!path || *path != '/' || !path[1])
        return make_error("the command name is missing from the request URL");
    // Percent escapes are decoded, so "/plugin%3Aevent%7Clisten" gives "plugin:event|listen". A
    // null result or invalid UTF-8 is reported with the raw path.
    g_autofree char* command = g_uri_unescape_string(path + 1, nullptr);
    if (!command || !g_utf8_validate(command, -1, nullptr))
        return make_error(std::string("the command name in the request URL cannot be read: ") + (path + 1));
    return std::string(command);
}

std::string_view media_type(std::string_view content_type)
{
    // For example, "application/json; charset=utf-8" gives "application/json". Parameters are cut
    // off and only trailing spaces are trimmed.
    auto end = content_type.find(';');
    std::string_view type = content_type.substr(0, end);
    while (!type.empty() && type.back() == ' ')
        type.remove_suffix(1);
    return type;
}

bool same_type(std::string_view a, std::string_view b)
{
    // The sizes are compared first, so a prefix never matches. The comparison ignores ASCII case.
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

CallRead<CallRequest> read_call_message(std::string_view text, std::string_view expected_key,
    const core::JsonLimits& limits)
{
    // The size is checked before any scanning, so an oversized text is never walked.
    if (text.size() > limits.max_bytes)
        return Error {core::too_large_error(kMessage, limits)};
    // The key before anything else: a message that lacks it is read no
    // further than the scan that looks for it.
    auto key = scan_key(text, limits);
    if (!key)
        return key.error();
    if (!invoke_key_matches(expected_key, *key))
        return WrongKey {std::move(*key)};

    auto json = core::parse_bounded_json(text, kMessage, limits);
    if (!json)
        return json.error();
    // This is checked again on the full parse, because the scan stopped as soon as it had the key.
    if (!json->is_object())
        return Error {"the bridge message is not a JSON object"};
    auto request = read_fields(*json);
    if (!request)
        return request.error();
    return std::move(*request);
}

CallRead<SchemeHead> read_scheme_head(const char* path, core::Headers& headers, std::string_view expected_key)
{
    // The checks run in order: required headers, then the path's command, then the Content-Type,
    // and only then the key. A malformed call is answered with an error even when its key is
    // wrong.
    for (std::string_view required : {"Bridge-Callback", "Bridge-Error", "Bridge-Invoke-Key", "Origin"})
        if (!headers.contains(required))
            return Error {"missing " + std::string(required) + " header"};
    auto command = read_command(path);
    if (!command)
        return command.error();
    auto type_header = headers.find("Content-Type");
    // A missing Content-Type gives an empty type. It matches neither accepted type, so the error
    // reads "unsupported Content-Type:  (expected …)".
    std::string_view type = type_header == headers.end() ? std::string_view() : media_type(type_header->second);
    bool is_json = same_type(type, kJsonType);
    if (!is_json && !same_type(type, kBytesType))
        return Error {"unsupported Content-Type: " + std::string(type) + " (expected " + std::string(kJsonType)
            + " or " + std::string(kBytesType) + ")"};

    // The header is known to be present from the loop above, so the extracted node holds a value.
    auto key = headers.extract("Bridge-Invoke-Key");
    if (!invoke_key_matches(expected_key, key.mapped()))
        return WrongKey {std::move(key.mapped())};
    return SchemeHead {std::move(*command), is_json};
}

Result<core::Payload> read_scheme_body(std::string_view body, bool json_body, const core::JsonLimits& limits)
{
    // A body that is not JSON is copied into bytes as it stands, with no parse.
    if (body.size() > limits.max_bytes)
        return make_error(body_too_large_error(limits));
    if (!json_body)
        return core::Payload(core::Bytes(body.begin(), body.end()));
    auto json = core::parse_bounded_json(body, kBody, limits);
    if (!json)
        return tl::unexpected(json.error());
    return core::Payload(std::move(*json));
}

std::string body_too_large_error(const core::JsonLimits& limits)
{
    return core::too_large_error(kBody, limits);
}

} // namespace vesko::bridge
