// The record table and the restore guard from several threads at once, as
// the window handlers, a restore and a worker's command meet them. Run in the
// ThreadSanitizer build as well.

#include "window_state/WindowRecordTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace vesko::window_state {
namespace {

constexpr int kMoves = 2000;

// Every change made under the lock keeps prev_x + 1 == x and a square size
// of side x; a reader that ever sees anything else saw a torn record. New
// labels arrive meanwhile, so the map also grows under the readers.
TEST(WindowRecordTable, ConcurrentMovesAndReadsSeeWholeRecords)
{
    WindowRecordTable table(RecordMap {{"main", WindowRecord {.x = 0, .prev_x = -1}}});
    auto move = [&] {
        for (int i = 0; i < kMoves; ++i) {
            auto records = table.lock();
            WindowRecord& record = (*records)["main"];
            record.prev_x = record.x;
            record.x += 1;
            record.width = record.height = std::uint32_t(record.x);
        }
    };
    std::atomic<bool> stop {false};
    std::atomic<int> torn {0};
    std::atomic<int> reads {0};
    auto read = [&] {
        while (!stop) {
            auto record = table.find("main");
            if (!record || record->prev_x + 1 != record->x
                || (record->x > 0 && (record->width != std::uint32_t(record->x) || record->height != record->width)))
                ++torn;
            (void)table.find("absent");
            ++reads;
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(read);
    threads.emplace_back(read);
    threads.emplace_back(move);
    threads.emplace_back(move);
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i)
            table.lock()->try_emplace("w" + std::to_string(i));
    });
    for (size_t i = 2; i < threads.size(); ++i)
        threads[i].join();
    stop = true;
    threads[0].join();
    threads[1].join();

    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
    auto record = table.find("main");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->x, 2 * kMoves);
    EXPECT_EQ(table.lock()->size(), 201u);
}

// While a restore holds the guard, every thread sees it held, the restoring
// thread included (without waiting on its own lock); afterwards nobody does.
TEST(RestoreGuard, IsHeldForEveryThreadWhileARestoreRuns)
{
    RestoreGuard guard;
    EXPECT_FALSE(guard.held());

    std::latch holding(1), checked(1);
    bool held_by_restorer = false;
    std::thread restorer([&] {
        auto hold = guard.hold();
        held_by_restorer = guard.held();
        holding.count_down();
        checked.wait();
    });
    holding.wait();
    EXPECT_TRUE(guard.held());
    checked.count_down();
    restorer.join();
    EXPECT_TRUE(held_by_restorer);
    EXPECT_FALSE(guard.held());

    // Restores and handlers racing: a handler writes only when it finds the
    // guard free; restores write under the guard. Both go through the table.
    WindowRecordTable table(RecordMap {{"main", {}}});
    std::atomic<bool> stop {false};
    std::thread handler([&] {
        while (!stop)
            if (!guard.held())
                ++table.lock()->at("main").y;
    });
    for (int i = 0; i < kMoves; ++i) {
        auto hold = guard.hold();
        EXPECT_TRUE(guard.held());
        table.lock()->at("main").x = i;
    }
    stop = true;
    handler.join();
    EXPECT_EQ(table.find("main")->x, kMoves - 1);
    EXPECT_FALSE(guard.held());
}

} // namespace
} // namespace vesko::window_state
