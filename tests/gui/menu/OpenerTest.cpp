/*
 * Makes a shell script the desktop's http and https handler; the script appends each address it
 * receives to opened.txt. The test then checks that the Help entries and the open-in-browser and
 * url: actions hand the expected address to that browser. The files are written before the shell
 * starts, and each check waits until the file has one more line.
 */
#include "MenuTestSupport.h"

#include "menu/Actions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vesko::menu::test {
namespace {

// The desktop's default browser is a script that writes down what it is
// given. GLib reads the XDG directories once per process, so this test has
// its executable to itself.
class Opener : public ShellFixture {
protected:
    void SetUp() override
    {
        std::filesystem::path data = home.path() / "data" / "applications";
        std::filesystem::create_directories(data);
        std::filesystem::path script = home.path() / "browser.sh";
        // $1 is the single address that %u passes, and each call adds one line.
        std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
        // owner_all makes the script executable, so the desktop entry can run it.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::ofstream(data / "vesko-test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
        std::ofstream(home.config_dir() / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=vesko-test-browser.desktop\n"
               "x-scheme-handler/https=vesko-test-browser.desktop\n";
        ShellFixture::SetUp();
    }

    std::vector<std::string> lines() const
    {
        // Reads the whole file again on each call, so spin_until sees new lines as they arrive.
        std::ifstream in(opened);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    std::filesystem::path opened = home.path() / "opened.txt";
};

TEST_F(Opener, HelpEntriesOpenTheFixedOriginAndOpenInBrowserTheCurrentAddress)
{
    // The Help entries ignore the address override.
    gtk_menu_item_activate(find_item(menu_bar_of(*main()), "Help", "Support"));
    ASSERT_TRUE(spin_until([&] { return lines().size() == 1; }));
    EXPECT_EQ(lines()[0], std::string(core::service_origin()) + "/support");

    std::string page = server.url("/dashboard/ideas?sort=new#top");
    ASSERT_TRUE(load_uri(main()->web_view(), page));
    dispatch(app->handle(), "open-in-browser");
    ASSERT_TRUE(spin_until([&] { return lines().size() == 2; }));
    // The query and the fragment reach the browser unchanged.
    EXPECT_EQ(lines()[1], page);

    dispatch(app->handle(), "url:https://docs.example.invalid/a?b=c");
    ASSERT_TRUE(spin_until([&] { return lines().size() == 3; }));
    // Everything after "url:" is passed to the browser as given.
    EXPECT_EQ(lines()[2], "https://docs.example.invalid/a?b=c");
}

} // namespace
} // namespace vesko::menu::test
