/*
 * Checks how IndicatorLibrary::load goes through a list of candidate library names. When none of
 * them loads, the error is one fixed heading line followed by exactly one line per candidate, each
 * naming that candidate, in list order. When some do load, the first loadable name in the list is
 * the one used.
 */
#include "platform/AppIndicator.h"

#include <gtest/gtest.h>

namespace vesko::platform {
namespace {

TEST(IndicatorLibrary, NoneLoadsGivesTheMessageAndEveryLoadErrorOnItsOwnLine)
{
    const char* const names[] {"libvesko-missing-a.so.1", "libvesko-missing-b.so.1", "libvesko-missing-c.so",
        "libvesko-missing-d.so"};
    auto library = IndicatorLibrary::load(names);
    ASSERT_FALSE(library);
    const std::string& message = library.error().message;
    EXPECT_TRUE(message.starts_with("Failed to load ayatana-appindicator3 or appindicator3 dynamic library\n"))
        << message;
    size_t lines = 0;
    // Each pass takes the text between this newline and the next as one candidate's line. Four
    // names therefore need four newline-started lines, with nothing after the last one.
    size_t at = message.find('\n');
    for (const char* name : names) {
        ASSERT_NE(at, std::string::npos) << message;
        size_t next = message.find('\n', at + 1);
        std::string line = message.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        EXPECT_NE(line.find(name), std::string::npos) << line;
        ++lines;
        at = next;
    }
    EXPECT_EQ(at, std::string::npos) << "no text after the fourth error";
    EXPECT_EQ(lines, 4u);
}

TEST(IndicatorLibrary, TheFirstThatLoadsIsUsed)
{
    // The first name cannot load, so the result shows that load moves past a failure and stops at
    // the first success rather than a later one.
    const char* const names[] {"libvesko-missing.so.1", kIndicatorLibraries[0], kIndicatorLibraries[1]};
    auto library = IndicatorLibrary::load(names);
    ASSERT_TRUE(library) << library.error().message;
    EXPECT_EQ((*library)->name(), kIndicatorLibraries[0]);
}

} // namespace
} // namespace vesko::platform
