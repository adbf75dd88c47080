#pragma once

// Reading a JSON document that came from outside the process (a page, a bus
// peer, a file, an HTTP answer). The text is measured before the parser sees
// it and the nesting is counted while it parses, so that a hostile document
// can neither exhaust memory nor build a value so deep that copying, printing
// or comparing it (all recursive in nlohmann::json) overflows the stack.

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace vesko::core {

struct JsonLimits {
    std::size_t max_bytes = std::size_t(64) << 20;  // 64 MiB
    std::size_t max_depth = 512;                     // nested arrays and objects
};

inline constexpr JsonLimits kJsonLimits {};

// The document in `text`, or an error naming `what` (e.g. "the request
// body"): "<what> is larger than N bytes", "<what> is nested deeper than N
// levels" or "<what> is not valid JSON: <parser's reason>". Nothing may
// follow the document but white space. Never throws, never recurses on the
// input. `BasicJson` is nlohmann::json, or nlohmann::ordered_json where the
// members' order must survive.
template <class BasicJson = nlohmann::json>
[[nodiscard]] Result<BasicJson> parse_bounded_json(std::string_view text, std::string_view what = "the JSON text",
    JsonLimits limits = kJsonLimits);

extern template Result<nlohmann::json> parse_bounded_json(std::string_view, std::string_view, JsonLimits);
extern template Result<nlohmann::ordered_json> parse_bounded_json(std::string_view, std::string_view, JsonLimits);

// The shared wording of the two limits, for readers that count on their own
// (a SAX reader of a fixed format, a stream that is still arriving).
std::string too_large_error(std::string_view what, const JsonLimits& limits);
std::string too_deep_error(std::string_view what, const JsonLimits& limits);

// Counts the nesting of a SAX parse; a SAX handler calls enter() on every
// start_object / start_array and leave() on every end, and stops the parse
// when enter() returns false.
class DepthGuard {
public:
    explicit DepthGuard(std::size_t max_depth) : m_max(max_depth) { }
    [[nodiscard]] bool enter()
    {
        if (m_depth >= m_max) {
            m_exceeded = true;
            return false;
        }
        ++m_depth;
        return true;
    }
    void leave()
    {
        if (m_depth > 0)
            --m_depth;
    }
    std::size_t depth() const { return m_depth; }
    bool exceeded() const { return m_exceeded; }

private:
    std::size_t m_max;
    std::size_t m_depth = 0;
    bool m_exceeded = false;
};

} // namespace vesko::core
