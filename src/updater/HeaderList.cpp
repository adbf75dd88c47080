#include "updater/HeaderList.h"

#include <algorithm>
#include <string_view>

namespace vesko::updater {

namespace {

// RFC 9110 token characters: letters, digits and a fixed set of marks. A
// separator, a space or a control character in a name would let a page end
// the header early and write its own lines into the request.
bool is_token_char(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return kMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

// A value may carry tabs and any byte from 0x80 up, but no other control
// character: CR or LF would split the request.
bool is_value_byte(unsigned char c)
{
    return c == '\t' || (c >= 0x20 && c != 0x7F);
}

} // namespace

bool same_header_name(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

Result<void> check_header(std::string_view name, std::string_view value)
{
    if (name.empty()
        || !std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); }))
        return make_error(std::string(kInvalidHeaderName));
    if (!std::all_of(value.begin(), value.end(), [](char c) { return is_value_byte(static_cast<unsigned char>(c)); }))
        return make_error(std::string(kInvalidHeaderValue));
    return {};
}

void set_header(HeaderList& headers, std::string name, std::string value)
{
    const auto named = [&](const auto& h) { return same_header_name(h.first, name); };
    auto first = std::find_if(headers.begin(), headers.end(), named);
    if (first == headers.end()) {
        headers.emplace_back(std::move(name), std::move(value));
        return;
    }
    const auto index = first - headers.begin();
    std::erase_if(headers, named);
    headers.emplace(headers.begin() + index, std::move(name), std::move(value));
}

void append_header(HeaderList& headers, std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
}

bool has_header(const HeaderList& headers, std::string_view name)
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return same_header_name(h.first, name); });
}

} // namespace vesko::updater
