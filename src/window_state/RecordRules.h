#pragma once

// The decisions of restoring a window from its record and of capturing a live
// window into one, kept apart from the window system so that they can be
// checked without a display. The service turns a RestorePlan into window
// requests and fills a LiveWindow from window queries.

#include "core/Result.h"
#include "window_state/WindowRecord.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vesko::window_state {

struct PixelPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// A monitor's area in physical pixels.
struct MonitorArea {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Whether any corner of the record's rectangle ("x", "y", "width", "height")
// lies on one of the monitors. A window whose monitor is gone fails it.
bool any_corner_on_monitor(const WindowRecord& record, std::span<const MonitorArea> monitors);

// What a restore asks of the window, in this order: decorations, outer
// position, inner size, maximise, full-screen, then show and focus.
struct RestorePlan {
    std::optional<bool> decorated;
    std::optional<PixelPoint> position;
    std::optional<PixelSize> size;
    bool maximize = false;
    std::optional<bool> fullscreen;
    bool show = false;
};

// The plan for a saved record, or nothing when there is no saved state (no
// record, or the default record): then the live window is captured instead.
std::optional<RestorePlan> plan_restore(const WindowRecord* record, RecordFlags flags,
    std::span<const MonitorArea> monitors);

// The answers of a live window to the queries a capture makes.
struct LiveWindow {
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool visible = true;
    Result<PixelSize> inner_size = PixelSize {};
    Result<PixelPoint> outer_position = PixelPoint {};
};

// A fresh record of a window that has none: every field the flags select,
// taken as the window shows it; prev_x and prev_y stay 0.
[[nodiscard]] Result<WindowRecord> record_from_live(const LiveWindow& live, RecordFlags flags);

// Brings an existing record up to date with the live window. Size and
// position are kept while the window is maximised or minimised, so that the
// record holds the normal geometry to return to; a size with a zero side is
// never stored. A failed query ends the capture with its error, keeping what
// was written before it. prev_x and prev_y are never touched.
[[nodiscard]] Result<void> capture_into(WindowRecord& record, const LiveWindow& live, RecordFlags flags);

} // namespace vesko::window_state
