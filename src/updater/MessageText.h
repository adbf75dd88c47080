#pragma once

// Pieces of error texts that show outside input. A page receives these
// messages, so a control character or a stray byte is shown by its value and
// never reaches it raw.

#include <cstdio>
#include <string>

namespace vesko::updater {

// 'x' for a printable ASCII character, '\x0A' for any other byte.
inline std::string quote_char(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F)
        return std::string("'") + c + "'";
    char text[8];
    std::snprintf(text, sizeof text, "'\\x%02X'", byte);
    return text;
}

} // namespace vesko::updater
