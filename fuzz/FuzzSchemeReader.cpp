// The bridge scheme's reader. Input: the request path on the first line,
// then "Name: value" header lines, an empty line, and the body.
#include "bridge/CallReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vesko;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Cuts the next line off `input`, without its newline; once no newline remains it returns the
    // rest and leaves `input` empty, so every later call returns an empty view.
    auto line = [&]() {
        auto end = input.find('\n');
        std::string_view taken = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        return taken;
    };
    std::string path(line());
    core::Headers headers;
    // Headers end at the first empty line or at end of input; a carriage return is kept, so a line
    // holding only CR does not end them, and a trailing CR stays in the value.
    for (std::string_view header = line(); !header.empty(); header = line()) {
        auto colon = header.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = header.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        headers[std::string(header.substr(0, colon))] = std::string(value);
    }
    auto head = bridge::read_scheme_head(path.c_str(), headers, "0123456789abcdefghij");
    if (auto* call = std::get_if<bridge::SchemeHead>(&head)) {
        auto payload = bridge::read_scheme_body(input, call->json_body, {1 << 20, 512});
        if (payload)
            if (auto* json = std::get_if<core::Json>(&*payload)) {
                // The replace handler prints invalid UTF-8 inside strings as U+FFFD instead of
                // throwing, so the serializer runs over every parsed value without ending the run.
                core::Json copy = *json;
                (void)copy.dump(-1, ' ', false, core::Json::error_handler_t::replace).size();
            }
    }
    return 0;
}
