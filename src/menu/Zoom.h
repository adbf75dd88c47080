#pragma once

#include "menu/ZoomIndex.h"

namespace vesko::menu {

enum class ZoomStep { In, Out, Reset };

// The next index into kZoomTable; it stays within the table.
constexpr unsigned next_zoom_index(unsigned index, ZoomStep step)
{
    switch (step) {
    case ZoomStep::In:
        return index + 1 < kZoomTable.size() ? index + 1 : unsigned(kZoomTable.size() - 1);
    case ZoomStep::Out:
        return index > 0 ? index - 1 : 0;
    case ZoomStep::Reset:
        return kDefaultZoomIndex;
    }
    return index;
}

} // namespace vesko::menu
