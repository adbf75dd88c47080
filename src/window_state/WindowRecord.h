#pragma once

// The saved state of one window and the bit set that selects which parts of
// it an operation reads or writes. Coordinates and sizes are physical pixels.

#include <cstdint>
#include <string>
#include <variant>

namespace vesko::window_state {

struct WindowRecord {
    std::uint32_t width = 0;  // inner size
    std::uint32_t height = 0;
    std::int32_t x = 0;  // outer position, frame included
    std::int32_t y = 0;
    // The position the last move replaced; a maximised window goes back
    // there when it is un-maximised.
    std::int32_t prev_x = 0;
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const WindowRecord&) const = default;
};

// A record that equals the default in every field is no saved state at all.
inline bool is_default(const WindowRecord& record)
{
    return record == WindowRecord {};
}

// One field of a record: its key in the state file and its member. The
// table's order is the order of the keys in the file.
struct RecordField {
    const char* key;
    std::variant<std::uint32_t WindowRecord::*, std::int32_t WindowRecord::*, bool WindowRecord::*> member;
};

inline constexpr RecordField kRecordFields[] = {
    {"width", &WindowRecord::width},
    {"height", &WindowRecord::height},
    {"x", &WindowRecord::x},
    {"y", &WindowRecord::y},
    {"prev_x", &WindowRecord::prev_x},
    {"prev_y", &WindowRecord::prev_y},
    {"maximized", &WindowRecord::maximized},
    {"visible", &WindowRecord::visible},
    {"decorated", &WindowRecord::decorated},
    {"fullscreen", &WindowRecord::fullscreen},
};

using RecordFlags = std::uint32_t;

inline constexpr RecordFlags FlagSize = 1u << 0;        // width, height
inline constexpr RecordFlags FlagPosition = 1u << 1;    // x, y (and prev_x, prev_y)
inline constexpr RecordFlags FlagMaximized = 1u << 2;   // maximized
inline constexpr RecordFlags FlagVisible = 1u << 3;     // visible
inline constexpr RecordFlags FlagDecorated = 1u << 4;   // decorated
inline constexpr RecordFlags FlagFullscreen = 1u << 5;  // fullscreen
inline constexpr RecordFlags kAllFlags = 63;

// Flags from a caller are checked against this before use.
inline bool valid_flags(std::uint64_t flags)
{
    return flags <= kAllFlags;
}

inline std::string invalid_flags_message(std::uint64_t flags)
{
    return "Invalid state flags bits: " + std::to_string(flags);
}

} // namespace vesko::window_state
