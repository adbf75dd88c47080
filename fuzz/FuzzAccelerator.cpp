// The accelerator grammar of the menus. What reads is one of the keys a menu
// can bind, with known modifiers only, and reads the same from the canonical
// text it describes.
#include "menu/Accelerator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vesko::menu;

std::string canonical_text(const Accelerator& accelerator)
{
    std::string text;
    if (accelerator.modifiers & kMeta)
        text += "Cmd+";
    if (accelerator.modifiers & kShift)
        text += "Shift+";
    if (accelerator.modifiers & kAlt)
        text += "Alt+";
    if (accelerator.modifiers & kControl)
        text += "Ctrl+";
    text += accelerator.key == '=' ? std::string("Plus") : std::string(1, accelerator.key);
    return text;
}

bool bindable(char key)
{
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == ',' || key == '-' || key == '['
        || key == ']' || key == '=';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto accelerator = parse_accelerator(text);
    if (!accelerator)
        return 0;
    if (!bindable(accelerator->key) || (accelerator->modifiers & ~unsigned(kMeta | kShift | kAlt | kControl)))
        std::abort();
    if (parse_accelerator(canonical_text(*accelerator)) != accelerator)
        std::abort();
    return 0;
}
