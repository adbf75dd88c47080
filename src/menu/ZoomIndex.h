#pragma once

#include <array>
#include <mutex>

namespace vesko::menu {

// The zoom steps of the main window; index 3 is 100 %.
inline constexpr std::array<double, 9> kZoomTable {0.7, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
inline constexpr unsigned kDefaultZoomIndex = 3;

// The one zoom index of the program, shared through the application's state
// store. The mutex is held only for one read or write.
struct ZoomIndex {
    std::mutex mutex;
    unsigned value = kDefaultZoomIndex;
};

} // namespace vesko::menu
