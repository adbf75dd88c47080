/*
 * Checks install_package, which puts the package bytes in a private temporary directory and hands
 * the file to the first installer program that succeeds. The fixture puts shell scripts for
 * pkexec, zenity, kdialog and sudo on a PATH that holds nothing else, and each script logs its
 * call. calls() then rewrites the random temporary path to <pkg>, so a whole log compares as plain
 * text. The tests cover the fallback order between these programs, the format check made before
 * any program runs, and the choice among several temporary locations. After every install the
 * location must be empty again.
 */
#include "updater/Install.h"

#include "support/TestSupport.h"
#include "unit/updater/InstallTestFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vesko::updater {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::bytes_of;
using test::read_file;

// The first 21 bytes are "!<arch>\n" followed by "debian-binary", the prefix the deb check
// compares; the rest is that member's header and its content.
const std::string kDeb = std::string("!<arch>\ndebian-binary", 21) + "   0           0     0     100644  4         `\n2.0\n";
// Four leading bytes that the rpm cases put before zero padding; the check accepts them only when
// the whole package is at least 97 bytes long.
const std::string kRpmMagic("\xED\xAB\xEE\xDB", 4);
// The expected log line of a zenity call: the program name, then each argument in brackets,
// exactly as fake() writes it.
const std::string kZenity = "zenity [--password] [--title=Authentication Required] "
                            "[--text=Enter your password to install the update:]";
const std::string kKdialog = "kdialog [--password] [Enter your password to install the update:]";

// Scripts on an otherwise empty PATH stand in for pkexec, zenity, kdialog and
// sudo. Each one logs its arguments; one that is handed the package copies it
// (with the modes of the file and its directory) while it runs, and sudo -S
// keeps what it read on its standard input.
class PackageInstall : public ::testing::Test {
protected:
    // m_home is built before this body runs, so root() already exists here; the three directories
    // are created inside it.
    PackageInstall()
    {
        for (const fs::path& dir : {bin(), copies(), location()})
            fs::create_directories(dir);
    }

    fs::path root() const { return m_home.path(); }
    fs::path bin() const { return root() / "bin"; }
    fs::path copies() const { return root() / "copies"; }
    // This is the only temporary location unless a test passes its own list, and every test
    // expects it to be empty after an install.
    fs::path location() const { return root() / "tmp"; }
    fs::path log() const { return root() / "calls.log"; }

    void fake(const std::string& name, const std::string& body)
    {
        // The script resets PATH so that cp, stat and dirname still resolve while the test narrows
        // PATH to bin(). Each call appends one line to the log, such as "pkexec [dpkg] [-i]
        // [/…/package.deb]". copy() walks to its last argument, copies that file to copies/<name>,
        // and writes the octal modes of its directory and then of the file to copies/<name>.modes.
        const std::string script = "#!/bin/sh\n"
                                   "PATH=/usr/bin:/bin\n"
                                   "{ printf '%s' '"
            + name + "'; for arg; do printf ' [%s]' \"$arg\"; done; echo; } >> '" + log().string() + "'\n"
            + "copy() { for last; do :; done; cp \"$last\" '" + copies().string() + "/" + name
            + "'; stat -c %a \"$(dirname \"$last\")\" \"$last\" > '" + copies().string() + "/" + name
            + ".modes'; }\n" + body + "\n";
        // Mode 0755 makes the script executable, so install_package can find and run it by name.
        test::write_file(bin() / name, script, 0755);
    }
    // An installer that ends with `status`.
    void installer(const std::string& name, int status) { fake(name, "copy \"$@\"; exit " + std::to_string(status)); }
    // A prompt that prints `answer` and ends with 0, or is cancelled.
    void prompt(const std::string& name, std::optional<std::string> answer)
    {
        // The answer is printed with no newline added, so a trailing newline belongs to the
        // answer. A cancelled prompt prints nothing and exits 1.
        fake(name, answer ? "printf '%s' '" + *answer + "'; exit 0" : "exit 1");
    }
    void sudo(int with_password, int plain)
    {
        // With -S the script first reads all of standard input into sudo.stdin, then copies the
        // package and exits with with_password. Without -S it exits with plain. Both paths write
        // the same copies/sudo file, so a later call overwrites an earlier one.
        fake("sudo",
            "if [ \"$1\" = -S ]; then cat > '" + copies().string() + "/sudo.stdin'; copy \"$@\"; exit "
                + std::to_string(with_password) + "; fi\ncopy \"$@\"; exit " + std::to_string(plain));
    }

    Result<void> install(core::PackageKind kind, const Bytes& bytes, std::vector<fs::path> locations = {})
    {
        // An empty list means the single default location, so most tests need not name one.
        if (locations.empty())
            locations = {location()};
        // ScopedEnv puts PATH back when install returns. While it is set, a program with no fake
        // script is simply not found, which is how the cases leave a program out.
        test::ScopedEnv path("PATH", bin().string());
        return install_package(bytes, {kind, root() / "unused.AppImage", std::move(locations)});
    }

    // The calls made, with the package's path written as <pkg>.
    std::vector<std::string> calls() const
    {
        // Every regex metacharacter in the location path gets a backslash ("$&" reinserts the
        // matched character), so the path matches literally. It is then followed by the random
        // six-character directory name and the package file.
        const std::regex package(std::regex_replace(location().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                             R"(\$&)")
            + R"(/vesko_(deb|rpm)_update[A-Za-z0-9]{6}/package\.(deb|rpm))");
        std::vector<std::string> lines;
        std::istringstream in(read_file(log()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(std::regex_replace(line, package, "<pkg>"));
        return lines;
    }

    test::TempHome m_home;
};

TEST_F(PackageInstall, ProgramsTriedInOrderUntilOneInstalls)
{
    struct Case {
        const char* name;
        std::optional<int> pkexec;  // nullopt: not installed
        // The outer optional says whether the script exists; the inner one is the answer, or
        // nullopt for a cancelled prompt.
        std::optional<std::optional<std::string>> zenity, kdialog;  // an answer, or cancelled
        // The first number is sudo's exit status with -S, the second its status without it.
        std::optional<std::pair<int, int>> sudo;  // with the password, plain
        std::optional<std::string> error;
        std::vector<std::string> calls;
        // This is what sudo -S must read on standard input, or nullopt when it must not be
        // checked.
        std::optional<std::string> password_line;
    };
    const std::string sudo_s = "sudo [-S] [dpkg] [-i] [<pkg>]";
    const std::string sudo_plain = "sudo [dpkg] [-i] [<pkg>]";
    const std::optional<std::string> cancelled;
    // The order shown is pkexec, then zenity, then kdialog only if zenity gave no password, then
    // sudo -S with the password or plain sudo without one. Plain sudo also runs when sudo -S
    // fails. The answer "  pass word \n" reaches sudo as "pass word\n": it is trimmed and ends
    // with one newline. When no installer program is found, the error is ENOENT's text.
    const Case cases[] = {
        {"pkexec installs", 0, {}, {}, std::pair {1, 1}, std::nullopt, {"pkexec [dpkg] [-i] [<pkg>]"}, {}},
        {"no pkexec: zenity's password to sudo -S", {}, std::optional<std::string>("  pass word \n"), {},
            std::pair {0, 1}, std::nullopt, {kZenity, sudo_s}, "pass word\n"},
        {"pkexec fails, zenity cancelled: kdialog", 1, cancelled, std::optional<std::string>("kpass"),
            std::pair {0, 1}, std::nullopt, {"pkexec [dpkg] [-i] [<pkg>]", kZenity, kKdialog, sudo_s}, "kpass\n"},
        {"no prompts: plain sudo", {}, {}, {}, std::pair {1, 0}, std::nullopt, {sudo_plain}, {}},
        {"both prompts cancelled, plain sudo fails", {}, cancelled, cancelled, std::pair {0, 1},
            "Failed to install package", {kZenity, kKdialog, sudo_plain}, {}},
        {"wrong password: plain sudo after sudo -S", {}, std::optional<std::string>("wrong"), {}, std::pair {1, 0},
            std::nullopt, {kZenity, sudo_s, sudo_plain}, "wrong\n"},
        {"a password but no sudo", {}, std::optional<std::string>("pw"), {}, {}, std::strerror(ENOENT), {kZenity},
            {}},
        {"nothing at all", {}, {}, {}, {}, std::strerror(ENOENT), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts, copies and the log from the previous case are removed, so a program the case
        // leaves out is really absent and the log holds only this case's calls.
        fs::remove_all(bin());
        fs::remove_all(copies());
        fs::create_directories(bin());
        fs::create_directories(copies());
        fs::remove(log());
        if (c.pkexec)
            installer("pkexec", *c.pkexec);
        if (c.zenity)
            prompt("zenity", *c.zenity);
        if (c.kdialog)
            prompt("kdialog", *c.kdialog);
        if (c.sudo)
            sudo(c.sudo->first, c.sudo->second);

        auto installed = install(core::PackageKind::Deb, bytes_of(kDeb));

        if (c.error) {
            ASSERT_FALSE(installed);
            EXPECT_EQ(installed.error().message, *c.error);
        } else {
            EXPECT_TRUE(installed) << installed.error().message;
        }
        EXPECT_EQ(calls(), c.calls);
        if (c.password_line) {
            EXPECT_EQ(read_file(copies() / "sudo.stdin"), *c.password_line);
        }
        // Whoever was handed the package found exactly the verified bytes,
        // in a directory and file of the user's alone.
        for (const char* program : {"pkexec", "sudo"}) {
            // Whether a program was handed the package is read from the expected calls. Its copy
            // must exist exactly when it ran.
            const bool ran = std::any_of(c.calls.begin(), c.calls.end(),
                [&](const std::string& call) { return call.starts_with(program); });
            ASSERT_EQ(fs::exists(copies() / program), ran) << program;
            if (!ran)
                continue;
            EXPECT_EQ(read_file(copies() / program), kDeb) << program;
            // The modes 700 and 600 are the directory and the package file as seen by the program
            // while it ran.
            EXPECT_EQ(read_file(copies() / (std::string(program) + ".modes")), "700\n600\n") << program;
        }
        // The temporary directory is removed whether the install succeeded or failed.
        EXPECT_TRUE(test::is_empty_dir(location()));
    }
}

TEST_F(PackageInstall, OnlyAPackageOfTheBuildsFormatReachesAProgram)
{
    struct Case {
        const char* name;
        core::PackageKind kind;
        std::string bytes;
        // nullopt means the bytes must be refused before any program is started.
        std::optional<std::string> call;  // nullopt: refused
    };
    const std::string pkexec_deb = "pkexec [dpkg] [-i] [<pkg>]";
    const std::string pkexec_rpm = "pkexec [rpm] [-U] [<pkg>]";
    // A deb passes on the exact 21-byte marker alone; one byte less, or one changed character, is
    // refused. An rpm needs at least 97 bytes after its leading four. Each kind refuses the
    // other's bytes and refuses empty input.
    const Case cases[] = {
        {"deb, the marker alone", core::PackageKind::Deb, kDeb.substr(0, 21), pkexec_deb},
        {"deb, one byte short", core::PackageKind::Deb, kDeb.substr(0, 20), std::nullopt},
        {"deb, another first member", core::PackageKind::Deb, "!<arch>\ndebian-binarY" + kDeb.substr(21),
            std::nullopt},
        {"deb build, rpm package", core::PackageKind::Deb, kRpmMagic + std::string(200, '\0'), std::nullopt},
        {"deb, nothing", core::PackageKind::Deb, "", std::nullopt},
        {"rpm, 97 bytes", core::PackageKind::Rpm, kRpmMagic + std::string(93, '\0'), pkexec_rpm},
        {"rpm, 96 bytes", core::PackageKind::Rpm, kRpmMagic + std::string(92, '\0'), std::nullopt},
        {"rpm build, deb package", core::PackageKind::Rpm, kDeb + std::string(100, '\0'), std::nullopt},
    };
    installer("pkexec", 0);
    // sudo is installed too, so a refusal cannot be explained by a missing program; the missing
    // log proves nothing ran.
    sudo(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log());
        fs::remove(copies() / "pkexec");

        auto installed = install(c.kind, bytes_of(c.bytes));

        if (c.call) {
            EXPECT_TRUE(installed) << installed.error().message;
            EXPECT_EQ(calls(), std::vector<std::string> {*c.call});
            EXPECT_EQ(read_file(copies() / "pkexec"), c.bytes);
        } else {
            ASSERT_FALSE(installed);
            EXPECT_EQ(installed.error().message, kInvalidBinaryFormat);
            // No log file means the format check refused the package before any program was
            // called.
            EXPECT_FALSE(fs::exists(log()));
        }
        EXPECT_TRUE(test::is_empty_dir(location()));
    }
}

TEST_F(PackageInstall, UnusableLocationIsPassedOver)
{
    installer("pkexec", 0);
    test::write_file(root() / "a-file", "not a directory");
    const fs::path missing = root() / "missing";

    // A regular file and a missing directory come first; both are skipped, and the package goes to
    // the third, usable location.
    auto installed = install(core::PackageKind::Deb, bytes_of(kDeb), {root() / "a-file", missing, location()});
    EXPECT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(read_file(copies() / "pkexec"), kDeb);
    EXPECT_TRUE(test::is_empty_dir(location()));

    fs::remove(log());
    // With no usable location at all, the install fails before any program runs.
    auto nowhere = install(core::PackageKind::Deb, bytes_of(kDeb), {root() / "a-file", missing});
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().message, kNoTemporaryDirectory);
    EXPECT_FALSE(fs::exists(log()));
}

} // namespace
} // namespace vesko::updater
