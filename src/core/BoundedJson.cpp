/*
 * Parses JSON text from outside the process into nlohmann::json or nlohmann::ordered_json, with a
 * size cap checked before parsing and a nesting cap counted during it. parse_bounded_json rejects
 * oversized text, then runs a SAX parse through BoundedBuilder. BoundedBuilder passes every event
 * to nlohmann's DOM builder and counts depth with a DepthGuard on each container start and end.
 * After the parse, a depth overflow is reported before any syntax error, and long parser messages
 * are cut short.
 */
#include "core/BoundedJson.h"

#include <optional>
#include <string>

namespace vesko::core {

namespace {

// Longest parser message kept; a 500-character reason becomes its first 200 characters followed by
// "...".
constexpr std::size_t kMaxReasonLength = 200;

// nlohmann's own DOM builder keeps an explicit stack (no recursion); this
// wrapper only adds the depth count in front of it and keeps its error.
template <class Json>
class BoundedBuilder final : public nlohmann::json_sax<Json> {
public:
    // The false argument turns off the DOM builder's exceptions, so errors come back as false
    // returns.
    BoundedBuilder(Json& into, std::size_t max_depth) : m_builder(into, false), m_depth(max_depth) { }

    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    bool null() override { return m_builder.null(); }
    bool boolean(bool value) override { return m_builder.boolean(value); }
    bool number_integer(number_integer_t value) override { return m_builder.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) override { return m_builder.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) override
    {
        return m_builder.number_float(value, text);
    }
    bool string(string_t& value) override { return m_builder.string(value); }
    bool binary(binary_t& value) override { return m_builder.binary(value); }
    // enter() runs first, so a container past the limit is never started; with max_depth 512, the
    // 513th nested start returns false and stops the parse.
    bool start_object(std::size_t size) override { return m_depth.enter() && m_builder.start_object(size); }
    bool key(string_t& name) override { return m_builder.key(name); }
    bool end_object() override
    {
        // The guard is lowered before the builder closes the container; DepthGuard never drops
        // below zero.
        m_depth.leave();
        return m_builder.end_object();
    }
    bool start_array(std::size_t size) override { return m_depth.enter() && m_builder.start_array(size); }
    bool end_array() override
    {
        m_depth.leave();
        return m_builder.end_array();
    }
    // Keeps only the exception's message; returning false makes sax_parse return false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        m_reason = error.what();
        return false;
    }

    bool too_deep() const { return m_depth.exceeded(); }
    const std::optional<std::string>& reason() const { return m_reason; }

private:
    nlohmann::detail::json_sax_dom_parser<Json> m_builder;
    DepthGuard m_depth;
    std::optional<std::string> m_reason;
};

} // namespace

std::string too_large_error(std::string_view what, const JsonLimits& limits)
{
    return std::string(what) + " is larger than " + std::to_string(limits.max_bytes) + " bytes";
}

std::string too_deep_error(std::string_view what, const JsonLimits& limits)
{
    return std::string(what) + " is nested deeper than " + std::to_string(limits.max_depth) + " levels";
}

template <class Json>
Result<Json> parse_bounded_json(std::string_view text, std::string_view what, JsonLimits limits)
{
    // The size is in bytes, and a text of exactly max_bytes still passes.
    if (text.size() > limits.max_bytes)
        return make_error(too_large_error(what, limits));
    Json document;
    BoundedBuilder<Json> builder(document, limits.max_depth);
    bool parsed = false;
    try {
        // Strict: nothing but white space may follow the document.
        parsed = Json::sax_parse(text, &builder, Json::input_format_t::json, true);
    } catch (const std::exception& e) {
        // Only an allocation failure is left to throw here.
        return make_error(std::string(what) + " cannot be read: " + e.what());
    }
    // Checked before `parsed` because a depth stop also makes sax_parse return false without
    // calling parse_error. Otherwise it would be reported as invalid JSON with the fallback
    // reason.
    if (builder.too_deep())
        return make_error(too_deep_error(what, limits));
    if (!parsed) {
        // The parser quotes the token it stopped at, which may be most of
        // the text: an answer carries only its start.
        std::string reason = builder.reason().value_or("incomplete document");
        if (reason.size() > kMaxReasonLength)
            reason = reason.substr(0, kMaxReasonLength) + "...";
        return make_error(std::string(what) + " is not valid JSON: " + reason);
    }
    return document;
}

// These match the header's extern declarations; only these two Json types are compiled here.
template Result<nlohmann::json> parse_bounded_json(std::string_view, std::string_view, JsonLimits);
template Result<nlohmann::ordered_json> parse_bounded_json(std::string_view, std::string_view, JsonLimits);

} // namespace vesko::core
