/*
 * Steps next_zoom_index across kZoomTable. In and Out move one entry and stop at the table's ends,
 * and Reset from any index returns to kDefaultZoomIndex, whose factor is 1.0.
 */
#include "menu/Zoom.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesko::menu {
namespace {

// Applies step `times` times starting from index start and records the factor after each step. It
// can also report the final index through end.
std::vector<double> factors(unsigned start, ZoomStep step, int times, unsigned* end = nullptr)
{
    std::vector<double> applied;
    unsigned index = start;
    for (int i = 0; i < times; ++i) {
        index = next_zoom_index(index, step);
        applied.push_back(kZoomTable[index]);
    }
    if (end)
        *end = index;
    return applied;
}

TEST(Zoom, StepsStayInTheTableAndResetGoesToActualSize)
{
    EXPECT_EQ(kZoomTable[kDefaultZoomIndex], 1.0);
    // A sixth Zoom In applies 2.0 again.
    EXPECT_EQ(factors(kDefaultZoomIndex, ZoomStep::In, 6), (std::vector<double> {1.1, 1.25, 1.5, 1.75, 2.0, 2.0}));
    EXPECT_EQ(factors(kDefaultZoomIndex, ZoomStep::Out, 4), (std::vector<double> {0.9, 0.8, 0.7, 0.7}));
    for (unsigned from = 0; from < kZoomTable.size(); ++from)
        EXPECT_EQ(next_zoom_index(from, ZoomStep::Reset), kDefaultZoomIndex);
    // From the ends the other way.
    EXPECT_EQ(next_zoom_index(8, ZoomStep::Out), 7u);
    EXPECT_EQ(next_zoom_index(0, ZoomStep::In), 1u);
}

} // namespace
} // namespace vesko::menu
