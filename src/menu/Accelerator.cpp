/*
 * Parses menu accelerator text into modifier bits and one key. Every "+"-separated token except
 * the last must name a modifier, and the last token must name the key.
 */
#include "menu/Accelerator.h"

#include <array>
#include <utility>

namespace vesko::menu {

namespace {

// An ASCII-only case-insensitive comparison: "CTRL" and "ctrl" match, while any other bytes must
// be identical.
bool same_text(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Both "Ctrl" and "Control" set the same bit.
constexpr std::array<std::pair<std::string_view, unsigned>, 5> kModifierNames {{
    {"Cmd", kMeta},
    {"Shift", kShift},
    {"Alt", kAlt},
    {"Ctrl", kControl},
    {"Control", kControl},
}};

std::optional<unsigned> modifier(std::string_view token)
{
    for (const auto& [name, bit] : kModifierNames)
        if (same_text(token, name))
            return bit;
    return std::nullopt;
}

std::optional<char> key(std::string_view token)
{
    // "Plus" is the key that carries "+" on its shifted level, so Zoom In
    // gets a shortcut.
    if (same_text(token, "Plus"))
        return '=';
    if (token.size() != 1)
        return std::nullopt;
    char c = token[0];
    // Lower-case letters are raised, so "Cmd+n" and "Cmd+N" give the same key.
    if (c >= 'a' && c <= 'z')
        return char(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ',' || c == '-' || c == '[' || c == ']')
        return c;
    return std::nullopt;
}

} // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text)
{
    Accelerator result;
    for (;;) {
        // For "Cmd+Shift+N", "Cmd" sets kMeta and "Shift" sets kShift. "N" has no "+" after it, so
        // it becomes the key, giving modifiers 3 and key 'N'. An empty text, a trailing "+", or
        // "+" as the key leaves an empty token, and the parse fails.
        size_t plus = text.find('+');
        std::string_view token = text.substr(0, plus);
        if (plus == std::string_view::npos) {
            auto k = key(token);
            if (!k)
                return std::nullopt;
            result.key = *k;
            return result;
        }
        auto bit = modifier(token);
        if (!bit)
            return std::nullopt;
        // A modifier named twice just sets its bit again.
        result.modifiers |= *bit;
        text.remove_prefix(plus + 1);
    }
}

} // namespace vesko::menu
