#pragma once

// The accelerator texts of the menus ("Cmd+Shift+N", "Cmd+,") read into a
// modifier set and one key. Pure text handling: the GTK binding is the menu
// bar's business.

#include <optional>
#include <string_view>

namespace vesko::menu {

enum Modifier : unsigned {
    kMeta = 1u << 0,     // "Cmd": GTK's meta mask, not Control
    kShift = 1u << 1,
    kAlt = 1u << 2,      // Mod1
    kControl = 1u << 3,
};

struct Accelerator {
    unsigned modifiers = 0;
    // 'A'..'Z', '0'..'9', ',', '-', '[', ']' or '=' (what "Plus" names: the
    // key that carries "+").
    char key = 0;
    bool operator==(const Accelerator&) const = default;
};

// Nothing when the text does not parse; the item then has no shortcut.
std::optional<Accelerator> parse_accelerator(std::string_view text);

} // namespace vesko::menu
