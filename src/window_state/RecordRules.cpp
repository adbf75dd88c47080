/*
 * Pure rules linking a saved WindowRecord, a set of RecordFlags and a LiveWindow snapshot.
 * plan_restore turns a saved record into restore requests, and uses any_corner_on_monitor to
 * decide whether the saved position is reachable. record_from_live builds a new record, while
 * capture_into updates an existing one. A field is read or written only when its flag is set.
 */
#include "window_state/RecordRules.h"

namespace vesko::window_state {

bool any_corner_on_monitor(const WindowRecord& record, std::span<const MonitorArea> monitors)
{
    // 64-bit sums: x + width can pass the 32-bit range.
    const std::int64_t left = record.x, top = record.y;
    // The right and bottom values lie one past the last pixel, so a window exactly filling a
    // monitor has only its top-left corner on it.
    const std::int64_t right = left + record.width, bottom = top + record.height;
    const std::pair<std::int64_t, std::int64_t> corners[] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    // Monitor rectangles are half-open. On a monitor at x 0 with width 1920, a record at x 1900
    // with width 100 passes on its left corners, while one at x 1920 fails for that monitor.
    for (const MonitorArea& m : monitors)
        for (auto [cx, cy] : corners)
            if (m.x <= cx && cx < m.x + m.width && m.y <= cy && cy < m.y + m.height)
                return true;
    return false;
}

std::optional<RestorePlan> plan_restore(const WindowRecord* record, RecordFlags flags,
    std::span<const MonitorArea> monitors)
{
    // The default record counts as nothing saved, so the caller captures the live window instead.
    if (!record || is_default(*record))
        return std::nullopt;
    RestorePlan plan;
    if (flags & FlagDecorated)
        plan.decorated = record->decorated;
    // Off every monitor the saved place cannot be reached; the window system
    // places the window instead. The test uses x and y even for a maximised
    // record, whose own place to return to is prev_x, prev_y.
    if ((flags & FlagPosition) && any_corner_on_monitor(*record, monitors))
        plan.position = record->maximized ? PixelPoint {record->prev_x, record->prev_y}
                                          : PixelPoint {record->x, record->y};
    if (flags & FlagSize)
        plan.size = PixelSize {record->width, record->height};
    // This is false unless the flag is set and the record was maximised.
    plan.maximize = (flags & FlagMaximized) && record->maximized;
    if (flags & FlagFullscreen)
        plan.fullscreen = record->fullscreen;
    // A record that says "not visible" never hides a window: it only leaves
    // out showing and focusing it.
    plan.show = (flags & FlagVisible) && record->visible;
    return plan;
}

Result<WindowRecord> record_from_live(const LiveWindow& live, RecordFlags flags)
{
    // Fields whose flags are clear keep WindowRecord's defaults. Size is queried before position,
    // so the size error is the one returned when both queries fail.
    WindowRecord record;
    if (flags & FlagSize) {
        if (!live.inner_size)
            return tl::unexpected(live.inner_size.error());
        record.width = live.inner_size->width;
        record.height = live.inner_size->height;
    }
    if (flags & FlagPosition) {
        if (!live.outer_position)
            return tl::unexpected(live.outer_position.error());
        record.x = live.outer_position->x;
        record.y = live.outer_position->y;
    }
    if (flags & FlagMaximized)
        record.maximized = live.maximized;
    if (flags & FlagVisible)
        record.visible = live.visible;
    if (flags & FlagDecorated)
        record.decorated = live.decorated;
    if (flags & FlagFullscreen)
        record.fullscreen = live.fullscreen;
    return record;
}

Result<void> capture_into(WindowRecord& record, const LiveWindow& live, RecordFlags flags)
{
    const bool asks_geometry = flags & (FlagSize | FlagPosition);
    // Maximised counts only when geometry or the maximised flag is asked for, and minimised only
    // when geometry is. With only FlagMaximized set, record.maximized follows the window, but size
    // and position are left alone.
    const bool maximized = (flags & (FlagSize | FlagPosition | FlagMaximized)) && live.maximized;
    const bool minimized = asks_geometry && live.minimized;

    if (flags & FlagMaximized)
        record.maximized = maximized;
    if (flags & FlagFullscreen)
        record.fullscreen = live.fullscreen;
    if (flags & FlagDecorated)
        record.decorated = live.decorated;
    if (flags & FlagVisible)
        record.visible = live.visible;

    const bool normal = !maximized && !minimized;
    if ((flags & FlagSize) && normal) {
        if (!live.inner_size)
            return tl::unexpected(live.inner_size.error());
        // A reported size such as 0 x 600 leaves both stored sides unchanged, not only the zero
        // one.
        if (live.inner_size->width > 0 && live.inner_size->height > 0) {
            record.width = live.inner_size->width;
            record.height = live.inner_size->height;
        }
    }
    if ((flags & FlagPosition) && normal) {
        if (!live.outer_position)
            return tl::unexpected(live.outer_position.error());
        record.x = live.outer_position->x;
        record.y = live.outer_position->y;
    }
    return {};
}

} // namespace vesko::window_state
