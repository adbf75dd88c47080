// The indicator library, given a directory that is not yet in the icon
// theme's search path, reads one entry past the end of that list. The shell
// puts the directory there first; valgrind shows whether any read of the
// library's goes astray.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <regex>
#include <sstream>
#include <string>

namespace test = vesko::test;

TEST(TrayIndicator, TheLibraryReadsNothingOutsideItsMemory)
{
    test::TempHome home;
    const std::string log = (home.path() / "valgrind.log").string();
    std::string log_option = "--log-file=" + log;
    gchar* argv[] = {const_cast<gchar*>("valgrind"), const_cast<gchar*>("--quiet"), log_option.data(),
        const_cast<gchar*>(VESKO_INDICATOR_PROBE), nullptr};
    gint status = 0;
    g_autoptr(GError) error = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
        &error))
        << error->message;
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << test::read_file(log);

    // Reports are paragraphs ("==pid== " alone ends one); only those that pass
    // through the indicator library are ours to answer for.
    const std::regex blank("^==[0-9]+== ?$");
    std::istringstream lines(test::read_file(log) + "==0== \n");
    std::string line, report;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, blank)) {
            report += line + "\n";
            continue;
        }
        if (report.find("Invalid") != std::string::npos && report.find("appindicator") != std::string::npos)
            ADD_FAILURE() << report;
        report.clear();
    }
}
