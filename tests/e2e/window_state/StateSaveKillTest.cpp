// A process killed while it saves the window state never leaves a missing or
// torn state file: the file is always one whole save, which the service's
// own reader accepts, and what a killed save leaves behind does not stand in
// the way of the next save or read.

#include "support/KillRounds.h"
#include "support/TestSupport.h"
#include "window_state/StateFile.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::window_state {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Many windows with distinct values, so that the three contents share no
// long stretch and a file made of parts of two saves cannot pass for one.
RecordMap many_records(std::int32_t seed)
{
    RecordMap records;
    for (std::int32_t i = 0; i < 1500; ++i) {
        WindowRecord record;
        record.width = std::uint32_t(400 + (i * 7 + seed) % 1000);
        record.height = std::uint32_t(300 + (i * 13 + seed) % 700);
        record.x = seed * 10 + i;
        record.y = -seed - i;
        record.prev_x = seed;
        record.prev_y = i;
        record.maximized = (i + seed) % 2 == 0;
        record.fullscreen = (i + seed) % 3 == 0;
        records["window-" + std::to_string(i)] = record;
    }
    return records;
}

// The temporary files beside the state file that have something in them.
size_t temp_files_with_contents(const fs::path& file)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        count += entry.path() != file && entry.file_size() > 0 ? 1 : 0;
    return count;
}

// The files a save leaves beside the state file: its temporary files.
std::vector<fs::path> leftovers(const fs::path& file)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path() != file)
            found.push_back(entry.path());
    return found;
}

TEST(StateSaveKill, TheFileIsAlwaysOneWholeSaveThatTheReaderAccepts)
{
    TempHome home;
    const fs::path file = state_file_path(home.config_dir(), "ai.vesko.desktop", ".window-state.json");
    const RecordMap initial = many_records(1);
    const RecordMap saves[] = {many_records(2), many_records(3)};
    const std::string initial_text = serialize_state(initial);
    const std::string texts[] = {serialize_state(saves[0]), serialize_state(saves[1])};
    ASSERT_LT(texts[0].size(), kMaxStateFileBytes);
    ASSERT_GT(texts[0].size(), 100'000u);

    // The real save, alternating between the two contents.
    auto save = [&](int i) { return bool(write_state_file(file, texts[i % 2])); };
    ASSERT_TRUE(write_state_file(file, initial_text));
    const auto one_save = time_operation(4, [&](int i) { ASSERT_TRUE(save(i)); });
    ASSERT_TRUE(write_state_file(file, initial_text));

    int seen[3] = {0, 0, 0};  // initial, first, second
    size_t most_leftovers = 0;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(kill_during(save, spread_delay(round, 3 * one_save)));

        ASSERT_TRUE(fs::is_regular_file(file)) << "the state file is gone";
        const std::string text = read_file(file);
        const RecordMap* expected = text == initial_text ? &initial
            : text == texts[0]                           ? &saves[0]
            : text == texts[1]                           ? &saves[1]
                                                         : nullptr;
        ASSERT_NE(expected, nullptr) << "a torn file of " << text.size() << " bytes";
        ++seen[expected == &initial ? 0 : expected == &saves[0] ? 1 : 2];
        EXPECT_EQ(load_state_file(file), *expected);
        // Each save first removes what the killed ones before it left, so
        // no more than the last one's temporary file is ever there with
        // something in it.
        EXPECT_LE(temp_files_with_contents(file), 1u);
        most_leftovers = std::max(most_leftovers, leftovers(file).size());
    }
    std::printf("kills: %d x initial, %d x first, %d x second content; up to %zu temporary files left; one save "
                "takes %lld us\n",
        seen[0], seen[1], seen[2], most_leftovers, static_cast<long long>(one_save.count()));

    // A killed save's temporary file is never read, nor does it block the
    // next save, which removes it.
    const RecordMap final_records = many_records(4);
    ASSERT_TRUE(write_state_file(file, serialize_state(final_records)));
    EXPECT_EQ(load_state_file(file), final_records);
    EXPECT_EQ(temp_files_with_contents(file), 0u);
}

} // namespace
} // namespace vesko::window_state
