#include "support/TestSupport.h"
#include "unit/window_state/RecordPrinting.h"
#include "window_state/StateFile.h"

#include <gtest/gtest.h>
// After GoogleTest, whose names X11's macros (None, Bool) would replace.
#include <X11/Xlib.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace vesko::window_state {
namespace {

using namespace test;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The size of an X window as the X server has it.
std::pair<unsigned, unsigned> x_window_size(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    ::Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
    XCloseDisplay(display);
    return {width, height};
}

// The built shell, started and closed the way a user does, with its own home.
class WindowStateFile : public testing::Test {
protected:
    fs::path state_dir() const { return home.config_dir() / "ai.vesko.desktop"; }
    fs::path state_file() const { return state_dir() / ".window-state.json"; }

    void seed(const std::string& text)
    {
        fs::create_directories(state_dir());
        std::ofstream(state_file(), std::ios::binary) << text;
    }

    // Starts the shell, lets `while_open` look at its window, ends it (by
    // closing the window, unless `end_signal` names a signal to send) and
    // waits for the shell to end.
    ProcessResult run_shell(const std::function<void(unsigned long)>& while_open = {}, int end_signal = 0)
    {
        Process shell({vesko_binary()}, {{"VESKO_DESKTOP_URL", server.url("/dashboard")}});
        std::vector<unsigned long> windows;
        bool shown = spin_until([&] {
            windows = find_x_windows("Vesko");
            return !windows.empty() && !server.requests().empty();
        }, 20s);
        EXPECT_TRUE(shown) << shell.wait(1ms).stderr_text;
        if (!shown)
            return shell.wait(1ms);
        if (while_open)
            while_open(windows.front());
        if (end_signal)
            kill(shell.pid(), end_signal);
        else
            request_x_close(windows.front());
        ProcessResult result = shell.wait(20s);
        expect_clean_exit(result);
        return result;
    }

    TempHome home;
    LoopbackServer server {[](const HttpRequest&) { return HttpResponse {200, "text/html", "<p>workspace</p>", {}}; }};
};

TEST_F(WindowStateFile, IsWrittenAtExitAndGivesTheNextStartItsGeometry)
{
    run_shell();
    const std::string written = read_file(state_file());
    auto records = parse_state(written);
    ASSERT_TRUE(records) << written;
    ASSERT_TRUE(records->contains("main")) << written;
    EXPECT_EQ(records->at("main").width, 1280u);
    EXPECT_EQ(records->at("main").height, 860u);
    EXPECT_TRUE(records->at("main").visible);
    EXPECT_EQ(written, serialize_state(*records)) << "the exact layout";

    // A geometry of our own choosing comes back at the next start, and goes
    // out again unchanged: the restore's own moves are not taken for moves.
    const WindowRecord chosen {900, 700, 200, 150, 3, 4};
    seed(serialize_state({{"main", chosen}, {"w5", {640, 480, 10, 10}}}));
    run_shell([&](unsigned long window) { EXPECT_EQ(x_window_size(window), std::make_pair(900u, 700u)); });
    EXPECT_EQ(load_state_file(state_file()), (RecordMap {{"main", chosen}, {"w5", {640, 480, 10, 10}}}));
}

TEST_F(WindowStateFile, ACorruptFileMeansANormalStartAndIsReplacedAtExit)
{
    seed("[{\"width\": 900}]");
    run_shell([&](unsigned long window) { EXPECT_EQ(x_window_size(window), std::make_pair(1280u, 860u)); });
    auto records = parse_state(read_file(state_file()));
    ASSERT_TRUE(records) << read_file(state_file());
    ASSERT_TRUE(records->contains("main"));
    EXPECT_EQ(records->at("main").width, 1280u);
}

TEST_F(WindowStateFile, ASaveThatCannotBeWrittenLeavesThePreviousFileIntact)
{
    // Records of many windows seen in earlier runs make a file far larger
    // than anything else the shell writes while it starts.
    RecordMap many {{"main", {900, 700, 200, 150}}};
    for (int i = 2; i < 1000; ++i)
        many["w" + std::to_string(i)] = {640, 480, i, i};
    const std::string previous = serialize_state(many);
    ASSERT_GT(previous.size(), 128u * 1024);
    seed(previous);
    {
        // Writes past 64 KiB fail in the shell, as on a disk that is full.
        ScopedFileSizeLimit limit(64 * 1024);
        run_shell();
    }
    const std::string after = read_file(state_file());
    EXPECT_TRUE(after == previous) << "the file changed: " << after.size() << " bytes, " << previous.size()
                                   << " before";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(state_dir()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> {".window-state.json"}) << "no temporary file is left behind";
}

// Ctrl+C, a session's SIGTERM at log-out and a hang-up end the shell the way
// closing its last window does: the geometry is saved and the exit status is 0.
TEST_F(WindowStateFile, EndingSignalsRunTheExitSequence)
{
    for (int end_signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(end_signal));
        fs::remove(state_file());
        run_shell({}, end_signal);
        auto records = parse_state(read_file(state_file()));
        ASSERT_TRUE(records) << "no state file after the signal";
        ASSERT_TRUE(records->contains("main"));
        EXPECT_EQ(records->at("main").width, 1280u);
    }
}

// A FIFO at the state file's path (nothing ever writes into it) must not
// hold start-up: the shell starts as with no file.
TEST_F(WindowStateFile, AFifoInPlaceOfTheFileDoesNotHoldStartUp)
{
    fs::create_directories(state_dir());
    ASSERT_EQ(mkfifo(state_file().c_str(), 0600), 0);
    run_shell([&](unsigned long window) { EXPECT_EQ(x_window_size(window), std::make_pair(1280u, 860u)); });
}

} // namespace
} // namespace vesko::window_state
