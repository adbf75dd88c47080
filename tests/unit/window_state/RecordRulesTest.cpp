/*
 * Checks the pure rules that turn a saved WindowRecord into a RestorePlan and a live window back
 * into a record, with no window system involved. plan_restore gives no plan for a null or
 * all-default record, applies only the flagged fields, and keeps a position only when
 * any_corner_on_monitor accepts x and y. capture_into copies a LiveWindow into an existing record,
 * keeping old geometry in some states and stopping at the first failed query; record_from_live
 * fills a fresh record instead.
 */
#include "window_state/RecordRules.h"

#include "unit/window_state/RecordPrinting.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesko::window_state {
namespace {

// Two monitors side by side as {x, y, width, height}: the first covers x 0 to 1599 and y 0 to 999,
// the second x 1600 to 3519 and y 0 to 1079, so x 3520 or y 1080 already lies outside.
const std::vector<MonitorArea> kTwoMonitors {{0, 0, 1600, 1000}, {1600, 0, 1920, 1080}};

TEST(DefaultRecord, CountsAsNoSavedState)
{
    const WindowRecord defaults;
    EXPECT_EQ(plan_restore(nullptr, kAllFlags, kTwoMonitors), std::nullopt);
    EXPECT_EQ(plan_restore(&defaults, kAllFlags, kTwoMonitors), std::nullopt);

    // Any field away from the default makes it saved state, even one that
    // changes nothing on screen.
    WindowRecord hidden;
    hidden.visible = false;
    auto plan = plan_restore(&hidden, kAllFlags, kTwoMonitors);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->show);
    // The default width and height of zero still reach the plan, since kAllFlags includes the
    // size.
    EXPECT_EQ(plan->size, (PixelSize {0, 0}));
}

TEST(CornerTest, AnyCornerOnAnyMonitorCounts)
{
    struct Case {
        const char* name;
        WindowRecord record;
        std::vector<MonitorArea> monitors;
        bool on_screen;
    };
    auto rect = [](int x, int y, unsigned w, unsigned h) { return WindowRecord {w, h, x, y}; };
    // A corner is x or x + width paired with y or y + height, and monitor right and bottom edges
    // are exclusive. So (-700, -500, 800, 600) counts by its corner (100, 100), while (-10, -10,
    // 2000, 1200) covers the first monitor with no corner inside it. The last case overflows 32
    // bits and must not wrap onto a monitor.
    const Case cases[] = {
        {"inside the first", rect(100, 100, 800, 600), kTwoMonitors, true},
        {"inside the second", rect(2000, 100, 800, 600), kTwoMonitors, true},
        {"only the bottom-right corner on screen", rect(-700, -500, 800, 600), kTwoMonitors, true},
        {"only the top-left corner on screen", rect(3500, 1070, 800, 600), kTwoMonitors, true},
        {"left of every monitor", rect(-900, 0, 800, 600), kTwoMonitors, false},
        {"right edge is outside: corner at x = 0 only", rect(-800, 0, 800, 600), kTwoMonitors, true},
        {"bottom and right edges are exclusive", rect(3520, 1080, 10, 10), kTwoMonitors, false},
        {"on a monitor that is gone", rect(2000, 100, 800, 600), {{0, 0, 1600, 1000}}, false},
        {"no monitors at all", rect(0, 0, 800, 600), {}, false},
        {"spans a monitor without a corner on it", rect(-10, -10, 2000, 1200), {{0, 0, 1600, 1000}}, false},
        {"sums past 32 bits", rect(INT32_MAX, INT32_MAX, UINT32_MAX, UINT32_MAX), kTwoMonitors, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(any_corner_on_monitor(c.record, c.monitors), c.on_screen);
    }
}

TEST(RestorePlanRule, PositionFollowsTheCornerTestOnXAndY)
{
    // Width, height, x, y, prev_x, prev_y in that order; (200, 150) lies on the first monitor, and
    // the other fields keep their defaults, seen as decorated, not fullscreen and shown.
    WindowRecord record {900, 700, 200, 150, 11, 12};
    auto plan = plan_restore(&record, kAllFlags, kTwoMonitors);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->position, (PixelPoint {200, 150}));
    EXPECT_EQ(plan->size, (PixelSize {900, 700}));
    EXPECT_FALSE(plan->maximize);
    EXPECT_EQ(plan->decorated, true);
    EXPECT_EQ(plan->fullscreen, false);
    EXPECT_TRUE(plan->show);

    // A maximised record goes to prev_x, prev_y first, so that un-maximising
    // returns there; whether it is on screen is still judged by x and y.
    WindowRecord maximized {900, 700, 0, 0, 300, 200, true};
    plan = plan_restore(&maximized, kAllFlags, kTwoMonitors);
    EXPECT_EQ(plan->position, (PixelPoint {300, 200}));
    EXPECT_TRUE(plan->maximize);
    // x 9000 is right of both monitors while prev_x 100 would be on the first; the position is
    // dropped all the same.
    maximized.x = 9000;
    maximized.prev_x = 100;
    plan = plan_restore(&maximized, kAllFlags, kTwoMonitors);
    EXPECT_EQ(plan->position, std::nullopt);
    EXPECT_EQ(plan->size, (PixelSize {900, 700})) << "the size is restored all the same";

    // Off every monitor: the window system places the window.
    record.x = -5000;
    EXPECT_EQ(plan_restore(&record, kAllFlags, kTwoMonitors)->position, std::nullopt);
}

TEST(RestorePlanRule, FlagsSelectWhatIsApplied)
{
    const WindowRecord record {900, 700, 200, 150, 0, 0, true, true, false, true};
    struct Case {
        RecordFlags flags;
        RestorePlan expected;
    };
    // Expected plans follow RestorePlan order: decorated, position, size, maximize, fullscreen,
    // show. FlagPosition alone gives (0, 0) because the record is maximised and its prev_x, prev_y
    // are zero; flags of 0 still give a plan, since the record differs from the defaults, but one
    // with nothing in it.
    const Case cases[] = {
        {FlagSize, {std::nullopt, std::nullopt, PixelSize {900, 700}, false, std::nullopt, false}},
        {FlagPosition, {std::nullopt, PixelPoint {0, 0}, std::nullopt, false, std::nullopt, false}},
        {FlagMaximized, {std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, false}},
        {FlagVisible, {std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, true}},
        {FlagDecorated, {false, std::nullopt, std::nullopt, false, std::nullopt, false}},
        {FlagFullscreen, {std::nullopt, std::nullopt, std::nullopt, false, true, false}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto plan = plan_restore(&record, c.flags, kTwoMonitors);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->decorated, c.expected.decorated);
        EXPECT_EQ(plan->position, c.expected.position);
        EXPECT_EQ(plan->size, c.expected.size);
        EXPECT_EQ(plan->maximize, c.expected.maximize);
        EXPECT_EQ(plan->fullscreen, c.expected.fullscreen);
        EXPECT_EQ(plan->show, c.expected.show);
    }
}

TEST(Capture, KeepsTheNormalGeometryOfMaximisedMinimisedAndZeroSizedWindows)
{
    // Unmaximised, hidden, undecorated and fullscreen with prev 11, 12, so every field a capture
    // takes shows as a change.
    const WindowRecord before {900, 700, 200, 150, 11, 12, false, false, false, true};
    auto live = [](auto change) {
        LiveWindow w;
        w.inner_size = PixelSize {1000, 800};
        w.outer_position = PixelPoint {-30, 40};
        change(w);
        return w;
    };
    struct Case {
        const char* name;
        LiveWindow window;
        WindowRecord expected;
    };
    // prev_x and prev_y stay 11 and 12 in every case. Maximised or minimised windows keep the old
    // 900 by 700 at (200, 150), the minimised one still giving its fullscreen and decoration; a
    // zero width or height keeps only the old size while (-30, 40) is taken.
    const Case cases[] = {
        {"normal window", live([](LiveWindow&) { }), {1000, 800, -30, 40, 11, 12, false, true, true, false}},
        {"maximised", live([](LiveWindow& w) { w.maximized = true; }),
            {900, 700, 200, 150, 11, 12, true, true, true, false}},
        {"minimised: geometry kept, the rest still taken",
            live([](LiveWindow& w) {
                w.minimized = true;
                w.fullscreen = true;
                w.decorated = false;
            }),
            {900, 700, 200, 150, 11, 12, false, true, false, true}},
        {"zero width", live([](LiveWindow& w) { w.inner_size = PixelSize {0, 800}; }),
            {900, 700, -30, 40, 11, 12, false, true, true, false}},
        {"zero height", live([](LiveWindow& w) { w.inner_size = PixelSize {1000, 0}; }),
            {900, 700, -30, 40, 11, 12, false, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRecord record = before;
        ASSERT_TRUE(capture_into(record, c.window, kAllFlags));
        EXPECT_EQ(record, c.expected);
    }
}

TEST(Capture, AFailedQueryStopsThereAndKeepsWhatWasWritten)
{
    WindowRecord record {900, 700, 200, 150};
    LiveWindow window;
    window.maximized = false;
    window.fullscreen = true;
    window.inner_size = make_error("no size");
    window.outer_position = PixelPoint {5, 6};
    // Fullscreen is written before the size query and the position after it, so the failure leaves
    // the record half updated.
    auto captured = capture_into(record, window, kAllFlags);
    ASSERT_FALSE(captured);
    EXPECT_EQ(captured.error().message, "no size");
    EXPECT_TRUE(record.fullscreen) << "written before the failing query";
    EXPECT_EQ(record.x, 200) << "not reached after it";

    // Without the size flag the failing query is never made.
    ASSERT_TRUE(capture_into(record, window, kAllFlags & ~FlagSize));
    EXPECT_EQ(record.x, 5);
}

TEST(Capture, AFreshRecordTakesOnlyTheFlaggedFields)
{
    LiveWindow window;
    window.maximized = true;
    window.visible = false;
    window.inner_size = PixelSize {1280, 860};
    window.outer_position = PixelPoint {-4, 9};
    // Unlike capture_into over an existing record, the fresh record takes the maximised window's
    // live 1280 by 860 at (-4, 9).
    EXPECT_EQ(record_from_live(window, kAllFlags).value(), (WindowRecord {1280, 860, -4, 9, 0, 0, true, false}));
    // Only size and visibility are taken; x, y and maximized stay at their defaults although the
    // window is maximised.
    EXPECT_EQ(record_from_live(window, FlagSize | FlagVisible).value(),
        (WindowRecord {1280, 860, 0, 0, 0, 0, false, false}));
}

} // namespace
} // namespace vesko::window_state
