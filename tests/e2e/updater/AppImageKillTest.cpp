// A process killed while it replaces the AppImage never leaves the path
// without a whole, runnable AppImage: it is the old one or the new one, and
// the next replacement succeeds over whatever the killed one left behind and
// clears it away. Both ways of moving the new file in are killed: beside a
// hard-linked backup, and on a file system that refuses hard links.

#include "support/KillRounds.h"
#include "support/TestSupport.h"
#include "updater/AppImageReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace {

// Set in a test (and inherited by its forked children): this process's file
// system then answers every hard link as one without hard links does.
std::atomic<bool> g_refuse_hard_links = false;

} // namespace

// Takes the place of the C library's link() in this test program, so the
// replacement code meets a refusal exactly where it asks for a hard link.
extern "C" int link(const char* from, const char* to) noexcept
{
    if (g_refuse_hard_links) {
        errno = EPERM;
        return -1;
    }
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

// Takes the place of rename(): each one is followed by a pause, as on a slow
// disk, so that kills also land between two renames and not only in the
// much longer writing.
extern "C" int rename(const char* from, const char* to) noexcept
{
    int result = renameat(AT_FDCWD, from, AT_FDCWD, to);
    int error = errno;
    usleep(3000);
    errno = error;
    return result;
}

namespace vesko::updater {
namespace {

using namespace test;
namespace fs = std::filesystem;

// A shell script that says which version it is, padded past its "exit" so that
// writing it takes long enough to be killed in the middle.
std::string appimage(const std::string& version)
{
    std::string text = "#!/bin/sh\necho " + version + "\nexit 0\n";
    const std::string line = "# " + std::string(77, version[0]) + "\n";
    while (text.size() < (std::size_t(2) << 20))
        text += line;
    return text;
}

std::span<const std::uint8_t> bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Way {
    const char* name;
    bool refuse_hard_links;
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

class AppImageKill : public testing::TestWithParam<Way> {
protected:
    void SetUp() override { g_refuse_hard_links = GetParam().refuse_hard_links; }
    void TearDown() override { g_refuse_hard_links = false; }
};

TEST_P(AppImageKill, ThePathAlwaysHoldsTheOldOrTheNewAppImageWholeAndItRuns)
{
    TempHome home;
    const fs::path target = home.path() / "apps" / "Vesko.AppImage";
    const fs::path scratch = home.path() / "tmp";
    fs::create_directories(target.parent_path());
    fs::create_directories(scratch);
    const std::string versions[] = {appimage("old"), appimage("new")};
    auto replace = [&](int i) { return bool(replace_appimage(bytes(versions[(i + 1) % 2]), target, {scratch})); };

    auto reset = [&] {
        std::error_code ignored;
        fs::remove(target, ignored);
        int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, versions[0].data(), versions[0].size()), ssize_t(versions[0].size()));
        close(fd);
    };
    reset();
    const auto one_replacement = time_operation(4, [&](int i) { ASSERT_TRUE(replace(i)); });
    reset();

    int seen[2] = {0, 0};
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each child starts where the last one was killed: its replacement
        // must succeed over whatever that one left.
        ASSERT_TRUE(kill_during(replace, spread_delay(round, 2 * one_replacement)));

        ASSERT_TRUE(fs::is_regular_file(target)) << "no AppImage at the path";
        const std::string text = read_file(target);
        const int version = text == versions[0] ? 0 : text == versions[1] ? 1 : -1;
        ASSERT_NE(version, -1) << "a torn AppImage of " << text.size() << " bytes";
        ++seen[version];
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        ProcessResult ran = Process({target.string()}).wait(20s);
        EXPECT_TRUE(ran.exited && ran.exit_status == 0) << ran.stderr_text;
        EXPECT_EQ(ran.stdout_text, version == 0 ? "old\n" : "new\n");

        // Each replacement first clears away what the killed ones before it
        // left, so no more than the last one's directory is ever there.
        EXPECT_LE(std::distance(fs::directory_iterator(scratch), {}), 1);
        // Nothing but the AppImage is ever left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), {}), 1);
    }
    std::printf("kills: %d x old, %d x new; one replacement takes %lld us\n", seen[0], seen[1],
        static_cast<long long>(one_replacement.count()));

    // After all those kills a replacement in this process still works.
    const std::string other = appimage("third");
    ASSERT_TRUE(replace_appimage(bytes(other), target, {scratch}));
    EXPECT_EQ(read_file(target), other);
    EXPECT_EQ(Process({target.string()}).wait(20s).stdout_text, "third\n");
    EXPECT_TRUE(fs::is_empty(scratch));
}

INSTANTIATE_TEST_SUITE_P(Ways, AppImageKill,
    testing::Values(Way {"HardLinkedBackup", false}, Way {"NoHardLinks", true}),
    [](const testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vesko::updater
