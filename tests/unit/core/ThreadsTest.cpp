// The worker runtime and the event bus used from several threads at once.
// Besides their own checks, these give the ThreadSanitizer build something
// to look at: every hand-over between the pool, the main loop and the bus's
// lock happens here many times over.

#include "core/EventBus.h"
#include "core/MainThread.h"
#include "support/TestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace vesko::core {
namespace {

using namespace vesko::test;

constexpr int kThreads = 4;
constexpr int kPerThread = 300;

// As at the program's start: this thread is the main thread and owns the
// default main context before any worker posts to it.
void start_main_thread()
{
    mark_main_thread();
    (void)g_main_context_default();
}

// Tasks that workers post to the main thread run there, all of them, and in
// the order each worker posted them. The results live in plain main-thread
// data without a lock: only the hand-over may order the accesses.
TEST(WorkerRuntime, WorkersPostToMainInOrderAndNothingIsLost)
{
    start_main_thread();
    std::array<std::vector<int>, kThreads> seen;
    std::atomic<int> workers_done {0};
    std::atomic<int> off_main {0};
    for (int w = 0; w < kThreads; ++w)
        run_on_worker([w, &seen, &workers_done, &off_main] {
            if (on_main_thread())
                ++off_main;
            // Each task carries its own heap data over to the main thread.
            for (int i = 0; i < kPerThread; ++i)
                post_to_main([w, &seen, value = std::make_shared<int>(i)] {
                    EXPECT_TRUE(on_main_thread());
                    seen[w].push_back(*value);
                });
            ++workers_done;
        });

    ASSERT_TRUE(spin_until([&] {
        if (workers_done < kThreads)
            return false;
        for (const auto& s : seen)
            if (s.size() < size_t(kPerThread))
                return false;
        return true;
    }));
    EXPECT_EQ(off_main, 0) << "a worker task ran on the main thread";
    for (int w = 0; w < kThreads; ++w) {
        ASSERT_EQ(seen[w].size(), size_t(kPerThread)) << w;
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(seen[w][i], i) << "worker " << w;
    }
}

// Emissions from workers are delivered on the main thread, each in order,
// while other threads add and drop listeners of the same name.
TEST(EventBus, EmitsFromWorkersWhileListenersComeAndGo)
{
    start_main_thread();
    EventBus bus;
    std::array<std::vector<int>, kThreads> heard;
    std::vector<int> targeted;
    bus.listen("tick", std::nullopt, [&](const AppEvent& event) {
        EXPECT_TRUE(on_main_thread());
        heard[event.payload.at("from").get<int>()].push_back(event.payload.at("n").get<int>());
    });
    bus.listen("tick", std::string("other"), [&](const AppEvent& event) {
        targeted.push_back(event.payload.at("n").get<int>());
    });

    std::atomic<bool> stop {false};
    std::atomic<int> churned {0};
    std::thread churn([&] {
        while (!stop) {
            auto id = bus.listen("tick", std::string("gone"), [](const AppEvent&) { });
            bus.unlisten("tick", id);
            int owner = 0;
            bus.listen("tick", std::nullopt, [](const AppEvent&) { }, &owner);
            bus.remove_owner(&owner);
            ++churned;
        }
    });

    std::atomic<int> workers_done {0};
    for (int w = 0; w < kThreads; ++w)
        run_on_worker([w, &bus, &workers_done] {
            for (int i = 0; i < kPerThread; ++i)
                bus.emit("tick", {{"from", w}, {"n", i}}, w == 0 ? std::optional<std::string>("other") : std::nullopt);
            ++workers_done;
        });

    bool all = spin_until([&] {
        if (workers_done < kThreads)
            return false;
        for (const auto& h : heard)
            if (h.size() < size_t(kPerThread))
                return false;
        return true;
    });
    // The churn must have overlapped the emissions at least once.
    spin_until([&] { return churned > 0; });
    stop = true;
    churn.join();
    ASSERT_TRUE(all);
    spin_for(20ms);  // nothing more arrives late
    for (int w = 0; w < kThreads; ++w) {
        ASSERT_EQ(heard[w].size(), size_t(kPerThread)) << w;
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(heard[w][i], i) << "worker " << w;
    }
    // Only worker 0 aimed its emissions at "other"; untargeted ones reach it too.
    EXPECT_EQ(targeted.size(), size_t(kThreads * kPerThread));
}

} // namespace
} // namespace vesko::core
