/*
 * Pins the state file's rules end to end. parse_state accepts one exact JSON shape and otherwise
 * rejects the whole text, and load_state_file turns any unreadable or rejected file into an empty
 * table without touching it; read_state_text refuses anything but a regular file within
 * kMaxStateFileBytes. serialize_state writes a fixed layout that parse_state reads back unchanged.
 * config_home and state_file_path locate the file, and write_state_file replaces it through a
 * temporary file, cleaning up after itself and after killed saves. Tests that touch disk work
 * inside a test::TempHome.
 */
#include "window_state/StateFile.h"

#include "support/TestSupport.h"
#include "unit/window_state/RecordPrinting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vesko::window_state {
namespace {

namespace fs = std::filesystem;

// One complete record, with `extra` members spliced in before "fullscreen".
std::string record_text(const std::string& extra = "", const std::string& fullscreen = R"("fullscreen": false)")
{
    // The ten known keys in the order a WindowRecord lists them; the fullscreen member goes last
    // so a case can swap it for a wrong type, a duplicate or another key, and extra members go
    // just before it.
    return R"({"width": 900, "height": 700, "x": -1920, "y": 40, "prev_x": -5, "prev_y": 7,
              "maximized": true, "visible": false, "decorated": true, )"
        + extra + fullscreen + "}";
}

// The record record_text describes, field by field.
const WindowRecord kParsed {900, 700, -1920, 40, -5, 7, true, false, true, false};

std::string read_file(const fs::path& path)
{
    // Reads the whole file as raw bytes, so the size and exact text can be compared.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text)
{
    // The temporary stream truncates any old content and is closed at the end of the statement,
    // before the file is read.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(StateFileReader, AcceptsOnlyTheExactShapeAndRejectsTheWholeFileOtherwise)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<RecordMap> expected;
    };
    // Labels map to records, unknown keys of any JSON type are skipped, and a repeated label
    // replaces the earlier record, yet any key given twice inside one record, even an unknown one,
    // rejects the file. Widths and heights take whole numbers 0 to 4294967295 and positions
    // -2147483648 to 2147483647; 700.0, a byte-order mark, trailing text or a second document all
    // fail.
    const Case cases[] = {
        {"one record, negative positions", R"({"main": )" + record_text() + "}", RecordMap {{"main", kParsed}}},
        {"any white space around", " \n\t{ \"main\" :\r\n" + record_text() + " }\n\n ", RecordMap {{"main", kParsed}}},
        {"empty table", "{}", RecordMap {}},
        {"unknown keys of any kind are skipped",
            R"({"main": )" + record_text(R"("zoom": 3, "tabs": [1, {"a": [true]}], "meta": {"k": null}, )") + "}",
            RecordMap {{"main", kParsed}}},
        {"largest width, smallest x",
            R"({"w2": {"width": 4294967295, "height": 1, "x": -2147483648, "y": 2147483647, "prev_x": 0,
                       "prev_y": 0, "maximized": false, "visible": true, "decorated": false, "fullscreen": true}})",
            RecordMap {{"w2", {4294967295u, 1, INT32_MIN, INT32_MAX, 0, 0, false, true, false, true}}}},
        {"a label given twice: the later record counts",
            R"({"main": )" + record_text() + R"(, "main": )" + record_text("", R"("fullscreen": true)") + "}",
            [] {
                // The second "main" differs only by fullscreen true.
                WindowRecord later = kParsed;
                later.fullscreen = true;
                return RecordMap {{"main", later}};
            }()},
        {"array", "[]", std::nullopt},
        {"array of records", "[" + record_text() + "]", std::nullopt},
        {"empty text", "", std::nullopt},
        {"missing fullscreen", R"({"main": )" + record_text("", R"("zoom": 1)") + "}", std::nullopt},
        {"one bad record spoils the good ones",
            R"({"main": )" + record_text() + R"(, "w2": {"width": 1}})", std::nullopt},
        {"a key twice in a record", R"({"main": )" + record_text(R"("width": 900, )") + "}", std::nullopt},
        {"an unknown key twice in a record", R"({"main": )" + record_text(R"("zoom": 1, "zoom": 1, )") + "}",
            std::nullopt},
        {"text after the closing brace", R"({"main": )" + record_text() + "} x", std::nullopt},
        {"a second document", "{}{}", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
        {"record that is not an object", R"({"main": 5})", std::nullopt},
        {"negative width", R"({"main": )" + record_text(R"("width": -1, )") + "}", std::nullopt},
        {"width past 32 bits", R"({"main": )" + record_text(R"("height": 4294967296, )") + "}", std::nullopt},
        {"x past 32 bits", R"({"main": )" + record_text(R"("prev_y": 2147483648, )") + "}", std::nullopt},
        {"fractional size", R"({"main": )" + record_text(R"("height": 700.0, )") + "}", std::nullopt},
        {"number for a boolean", R"({"main": )" + record_text("", R"("fullscreen": 0)") + "}", std::nullopt},
        {"null for a number", R"({"main": )" + record_text(R"("prev_x": null, )") + "}", std::nullopt},
        {"string for a number", R"({"main": )" + record_text(R"("prev_x": "1", )") + "}", std::nullopt},
        {"object for a boolean", R"({"main": )" + record_text("", R"("fullscreen": {})") + "}", std::nullopt},
        {"truncated", R"({"main": )" + record_text().substr(0, 40), std::nullopt},
        {"invalid UTF-8 in a label", "{\"m\xFF\": " + record_text() + "}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_state(c.text), c.expected);
    }
}

TEST(StateFileReader, AMissingOrFlawedFileGivesAnEmptyTable)
{
    // With no file present the table is simply empty.
    test::TempHome home;
    const fs::path file = home.path() / ".window-state.json";
    EXPECT_TRUE(load_state_file(file).empty());

    write_file(file, "[" + record_text() + "]");
    EXPECT_TRUE(load_state_file(file).empty());
    // A rejected file is left byte for byte as it was.
    EXPECT_EQ(read_file(file), "[" + record_text() + "]") << "reading never changes the file";

    write_file(file, R"({"main": )" + record_text() + "}");
    EXPECT_EQ(load_state_file(file), (RecordMap {{"main", kParsed}}));
}

// Every refused kind of path below is also left in place, which the FIFO case checks.
TEST(StateFileReader, OnlyARegularFileOfSaneSizeIsRead)
{
    // Each of these would block start-up or read without end; each counts as
    // a file that cannot be read and is left as it is.
    test::TempHome home;
    const fs::path file = home.path() / ".window-state.json";
    const std::string good = R"({"main": )" + record_text() + "}";

    // Opening a FIFO that nobody writes would wait forever.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(read_state_text(file)) << "a FIFO with no writer";
    EXPECT_TRUE(load_state_file(file).empty());
    EXPECT_TRUE(fs::is_fifo(file));
    fs::remove(file);

    // A link leading to a device that never ends its output.
    fs::create_symlink("/dev/zero", file);
    EXPECT_FALSE(read_state_text(file)) << "a device behind a link";
    fs::remove(file);

    fs::create_directory(file);
    EXPECT_FALSE(read_state_text(file)) << "a directory";
    fs::remove(file);

    // At the size limit the file is read; one byte over, it is not.
    std::string padded = good + std::string(kMaxStateFileBytes - good.size(), ' ');
    write_file(file, padded);
    EXPECT_EQ(load_state_file(file), (RecordMap {{"main", kParsed}}));
    write_file(file, padded + " ");
    EXPECT_FALSE(read_state_text(file));
    EXPECT_TRUE(load_state_file(file).empty());
    // The over-limit file holds the same valid text plus one space, so it is refused for its size
    // alone.
    EXPECT_EQ(fs::file_size(file), kMaxStateFileBytes + 1);
}

TEST(StateFileReader, DeepUnknownValuesAreRefusedNotFollowed)
{
    // An unknown member holding depth nested empty arrays, e.g. depth 2 gives "extra": [[]].
    auto with_unknown = [](std::size_t depth) {
        return R"({"main": )" + record_text(R"("extra": )" + std::string(depth, '[') + std::string(depth, ']') + ", ")
            + "}";
    };
    EXPECT_TRUE(parse_state(with_unknown(100)));
    // Deep nesting rejects the file instead of being walked; only these two depths are pinned, not
    // the exact limit.
    EXPECT_FALSE(parse_state(with_unknown(100000)));
}

TEST(StateFileWriter, WritesTheExactLayout)
{
    // An empty table is written as "{}" with no newline.
    EXPECT_EQ(serialize_state({}), "{}");
    // Two-space indentation, keys in fixed order, one per line, the label's quote and newline
    // escaped, and no final newline.
    EXPECT_EQ(serialize_state({{"ma\"in\n", {1280, 860, -3, 4, -100, 0, false, true, true, false}}}),
        "{\n"
        "  \"ma\\\"in\\n\": {\n"
        "    \"width\": 1280,\n"
        "    \"height\": 860,\n"
        "    \"x\": -3,\n"
        "    \"y\": 4,\n"
        "    \"prev_x\": -100,\n"
        "    \"prev_y\": 0,\n"
        "    \"maximized\": false,\n"
        "    \"visible\": true,\n"
        "    \"decorated\": true,\n"
        "    \"fullscreen\": false\n"
        "  }\n"
        "}");

    const RecordMap several {{"main", kParsed}, {"w2", {}}, {"w3", {1, 2, 3, 4, 5, 6, true, true, false, true}}};
    // The round trip holds for several labels, including an all-default record.
    EXPECT_EQ(parse_state(serialize_state(several)), several);
}

TEST(StateFileLocation, FollowsXdgConfigHomeOnlyWhenAbsolute)
{
    struct Case {
        std::optional<std::string> xdg, home;
        std::optional<fs::path> expected;
    };
    // An absolute XDG_CONFIG_HOME is used as it is; a relative, empty or unset one falls back to
    // HOME plus ".config", and with no usable HOME there is no location.
    const Case cases[] = {
        {"/xdg", "/home/u", fs::path("/xdg")},
        {"relative/xdg", "/home/u", fs::path("/home/u/.config")},
        {"", "/home/u", fs::path("/home/u/.config")},
        {std::nullopt, "/home/u", fs::path("/home/u/.config")},
        {std::nullopt, std::nullopt, std::nullopt},
        {"relative", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)") + " / " + c.home.value_or("(unset)"));
        EXPECT_EQ(config_home(c.xdg, c.home), c.expected);
    }
    // The config directory, then the application directory, then the file name.
    EXPECT_EQ(state_file_path("/xdg", "ai.vesko.desktop", ".window-state.json"),
        fs::path("/xdg/ai.vesko.desktop/.window-state.json"));
}

// The names in a directory, to see that no temporary file stays behind.
std::vector<std::string> entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorted so the comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StateFileWriter, CreatesTheDirectoriesAndReplacesTheOldFile)
{
    test::TempHome home;
    // Neither directory exists yet; the first write creates them.
    const fs::path file = home.config_dir() / "ai.vesko.desktop" / ".window-state.json";
    ASSERT_TRUE(write_state_file(file, "{}"));
    EXPECT_EQ(read_file(file), "{}");
    ASSERT_TRUE(write_state_file(file, "{\n  \"new\": {}\n}"));
    EXPECT_EQ(read_file(file), "{\n  \"new\": {}\n}");
    // The replaced file is the only entry, so no temporary file remains.
    EXPECT_EQ(entries(file.parent_path()), std::vector<std::string> {".window-state.json"});
}

TEST(StateFileWriter, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    test::TempHome home;
    const fs::path dir = home.config_dir() / "ai.vesko.desktop";
    const fs::path file = dir / ".window-state.json";
    const std::string old_state = serialize_state({{"main", kParsed}});
    ASSERT_TRUE(write_state_file(file, old_state));

    Result<void> written = make_error("not run");
    {
        // With this limit in place for the scope, writing the longer new state fails partway.
        test::ScopedFileSizeLimit limit(16);
        written = write_state_file(file, serialize_state({{"main", {}}, {"w2", kParsed}}));
    }
    ASSERT_FALSE(written);
    // The error names the directory in which the write failed.
    EXPECT_NE(written.error().message.find(dir.string()), std::string::npos) << written.error().message;
    EXPECT_EQ(read_file(file), old_state);
    EXPECT_EQ(entries(dir), std::vector<std::string> {".window-state.json"});

    // A directory where the file should be: the rename fails, nothing is left.
    const fs::path blocked = dir / "blocked";
    // A non-empty directory sits at the target path, so the final rename cannot replace it.
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(write_state_file(blocked, "{}"));
    EXPECT_EQ(entries(dir), (std::vector<std::string> {".window-state.json", "blocked"}));

    // A file where the directory should be.
    EXPECT_FALSE(write_state_file(file / "sub" / ".window-state.json", "{}"));
    EXPECT_EQ(read_file(file), old_state);
}

// A save killed before its rename leaves its temporary file; the next save
// removes such files, but not one a save still writes (it holds a lock), an
// empty one (a save about to take its lock) nor any other name.
TEST(StateFileWriter, ASaveRemovesTemporaryFilesThatKilledSavesLeft)
{
    test::TempHome home;
    const fs::path dir = home.config_dir() / "ai.vesko.desktop";
    const fs::path file = dir / ".window-state.json";
    fs::create_directories(dir);
    struct Case {
        const char* name;
        const char* text;
        bool kept;
    };
    // Removed only are names with the state file's name, a dot and exactly eight letters or
    // digits, and with some content; a ninth character, a hyphen, another prefix or an empty file
    // keeps the entry.
    const Case cases[] = {
        {".window-state.json.aB3dE6gH", "{\"half\": ", false},
        {".window-state.json.zzzzzzzz", "x", false},
        {".window-state.json.emptyAAA", "", true},
        {".window-state.json.aB3dE6gHi", "nine letters", true},
        {".window-state.json.aB3-E6gH", "not a letter", true},
        {"other.json.aB3dE6gH", "another file's", true},
        {"notes.txt", "the user's", true},
    };
    for (const Case& c : cases)
        write_file(dir / c.name, c.text);
    // A save in progress: its file is open and locked (a lock on another
    // open file conflicts within one process too).
    const fs::path writing = dir / ".window-state.json.LiveSave";
    write_file(writing, "{\"being\": ");
    // The lock stays until close below, so the save has to skip this file.
    const int held = open(writing.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_TRUE(write_state_file(file, "{}"));
    EXPECT_EQ(read_file(file), "{}");
    // The state file and the locked file are kept along with every case marked kept.
    std::vector<std::string> kept {".window-state.json", writing.filename().string()};
    for (const Case& c : cases)
        if (c.kept)
            kept.push_back(c.name);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entries(dir), kept);
    close(held);
}

} // namespace
} // namespace vesko::window_state
