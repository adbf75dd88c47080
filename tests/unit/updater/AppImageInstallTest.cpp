/*
 * Exercises install_package for AppImage packages, together with has_appimage_extension and
 * temp_locations. A package is either the AppImage bytes themselves or a gzip tar archive, from
 * which the first regular file named like an AppImage is taken. The new file must take the old
 * path by rename and keep the old permissions, while an already-open descriptor still reads the
 * old content and nothing is left under the test root. Every failure must leave the old file, its
 * inode and the whole tree unchanged. Further tests cover leftovers from killed replacements, the
 * fallback when hard links are refused, and where the private directory is placed, using mounts
 * where allowed.
 */
#include "updater/AppImageReplace.h"
#include "updater/Install.h"
#include "updater/PrivateDir.h"

#include "support/TestSupport.h"
#include "unit/updater/InstallTestFiles.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesko::updater {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::bytes_of;
using test::read_file;

// One entry for tar_gz: a regular file with content, a directory, or a symlink whose target is
// held in content.
struct TarEntry {
    enum class Type { File, Dir, Symlink };
    std::string path;
    std::string content;  // the link target for a symlink
    Type type = Type::File;
};

// libarchive write callback. It appends each block to the Bytes passed as client data and reports
// the whole block as written, so the archive builds up in memory.
la_ssize_t append_to(archive*, void* out, const void* data, size_t size)
{
    auto* bytes = static_cast<Bytes*>(out);
    bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return static_cast<la_ssize_t>(size);
}

// A gzip-compressed tar archive, written as a packaging tool would (names are
// stored as given, "../" included).
Bytes tar_gz(const std::vector<TarEntry>& entries)
{
    Bytes out;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open(writer, &out, nullptr, append_to, nullptr);
    for (const TarEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        switch (item.type) {
        case TarEntry::Type::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // Mode 0600 differs from the old file's 0751, so the permission checks show that the
            // installed mode comes from the old file and not from the entry.
            archive_entry_set_perm(entry, 0600);
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
            break;
        case TarEntry::Type::Dir:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case TarEntry::Type::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, item.content.c_str());
            break;
        }
        archive_write_header(writer, entry);
        // Only regular files carry data, and it must match the size set in the header.
        if (item.type == TarEntry::Type::File)
            archive_write_data(writer, item.content.data(), item.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

// `raw` compressed with gzip and nothing else, for archives no tar writer
// would make.
Bytes gzip(const std::string& raw)
{
    Bytes out;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    // The raw format adds no archive structure, so the output is gzip wrapped around the given
    // bytes, here a hand-made tar header.
    archive_write_set_format_raw(writer);
    archive_write_open(writer, &out, nullptr, append_to, nullptr);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, "raw");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_write_header(writer, entry);
    archive_write_data(writer, raw.data(), raw.size());
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

// A ustar header for `name` that declares `octal_size` bytes of data.
std::string ustar_header(const std::string& name, const std::string& octal_size)
{
    // ustar fields sit at fixed offsets: name at 0, mode at 100, uid at 108, gid at 116, size at
    // 124, mtime at 136, checksum at 148, type flag at 156 ('0' for a regular file), and magic
    // with version at 257.
    std::string header(512, '\0');
    auto put = [&](std::size_t at, const std::string& text) { header.replace(at, text.size(), text); };
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    put(124, octal_size);
    put(136, "00000000000");
    // The checksum is summed with its own eight bytes counted as spaces, as the format requires,
    // and then overwritten.
    put(148, "        ");
    header[156] = '0';
    put(257, std::string("ustar\0" "00", 8));
    unsigned sum = 0;
    for (unsigned char c : header)
        sum += c;
    char checksum[8];
    // Six octal digits followed by a NUL and a space fill the eight-byte checksum field.
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    put(148, std::string(checksum, 6) + std::string("\0 ", 2));
    return header;
}

// Identity and mode of a path as lstat sees it. A new inode tells a file replaced by rename from
// one rewritten in place.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t permissions = 0;
};

FileId file_id(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    // Only the permission bits are kept, including setuid, setgid and sticky; the file type bits
    // are masked off.
    return {info.st_dev, info.st_ino, info.st_mode & 07777};
}

// The AppImage of a test: F in its own directory beside two more locations on
// the same device.
class AppImageInstall : public ::testing::Test {
protected:
    // An uncommon mode, so finding it on the new file shows that it was copied from the old one.
    static constexpr mode_t kOldMode = 0751;
    const std::string kOld = "old AppImage\n";

    // Each test starts with the AppImage inside apps and an empty tmp beside it, all under a
    // temporary home. The cache location is not created here.
    AppImageInstall()
    {
        fs::create_directories(apps());
        fs::create_directories(m_home.path() / "tmp");
        test::write_file(appimage(), kOld, kOldMode);
    }

    fs::path root() const { return m_home.path(); }
    fs::path apps() const { return root() / "apps"; }
    fs::path appimage() const { return apps() / "Vesko.AppImage"; }
    // Same order as temp_locations returns: temporary directory, then cache, then the AppImage's
    // own directory.
    std::vector<fs::path> default_locations() const { return {root() / "tmp", root() / "cache", apps()}; }

    Result<void> install(const Bytes& bytes) { return install(bytes, default_locations()); }
    Result<void> install(const Bytes& bytes, std::vector<fs::path> locations)
    {
        return install_package(bytes, {core::PackageKind::AppImage, appimage(), std::move(locations)});
    }

    // F as it was, and nothing else anywhere under the test's root.
    void expect_untouched(const std::set<std::string>& before, const FileId& old)
    {
        EXPECT_EQ(read_file(appimage()), kOld);
        FileId now = file_id(appimage());
        EXPECT_EQ(now.inode, old.inode);
        EXPECT_EQ(now.permissions, kOldMode);
        EXPECT_EQ(test::tree(root()), before);
    }

    test::TempHome m_home;
};

TEST(AppImageName, ExtensionOfTheLastComponentIsExactlyAppImage)
{
    struct Case {
        const char* path;
        bool appimage;
    } cases[] = {
        {"Vesko.AppImage", true},
        {"dir/New.AppImage", true},
        {"../../x.AppImage", true},
        {"a.b.AppImage", true},
        {"x.AppImage/", true},
        {".AppImage", false},
        {"dir/.AppImage", false},
        {"Vesko.appimage", false},
        {"Vesko.AppImage.sig", false},
        {"Vesko.AppImage.d/readme", false},
        {"AppImage", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_appimage_extension(c.path), c.appimage) << c.path;
}

TEST(InstallLocations, TemporaryThenCacheThenTheAppImagesDirectory)
{
    struct Case {
        std::optional<std::string> tmpdir;
        std::optional<std::string> cache;
        std::vector<std::string> expected;
    } cases[] = {
        {std::nullopt, "/c/cache", {"/tmp", "/c/cache", "/opt/apps"}},
        {"/var/scratch", std::nullopt, {"/var/scratch", "/h/.cache", "/opt/apps"}},
        {"", "relative/cache", {"/tmp", "/h/.cache", "/opt/apps"}},
    };
    test::ScopedEnv home("HOME", "/h");
    for (const Case& c : cases) {
        test::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        test::ScopedEnv cache("XDG_CACHE_HOME", c.cache);
        std::vector<std::string> got;
        for (const fs::path& location : temp_locations("/opt/apps/Vesko.AppImage"))
            got.push_back(location.string());
        EXPECT_EQ(got, c.expected) << c.tmpdir.value_or("(unset)") << " " << c.cache.value_or("(unset)");
    }
}

TEST_F(AppImageInstall, NewAppImageTakesThePathByRenameWithTheOldPermissions)
{
    struct Case {
        const char* name;
        Bytes package;
        std::string expected;
    };
    // The explicit length 28 keeps the embedded NUL and the text after it, so the install must
    // copy bytes rather than a C string.
    const std::string plain("\x7F" "ELF new AppImage\0with a NUL", 28);
    const Case cases[] = {
        {"plain bytes", bytes_of(plain), plain},
        {"archive, second entry", tar_gz({{"README.txt", "read me"}, {"dir/New.AppImage", "new from dir"}}),
            "new from dir"},
        {"archive, first of two", tar_gz({{"first.AppImage", "one"}, {"second.AppImage", "two"}}), "one"},
        {"archive, other names and links passed over",
            tar_gz({{".AppImage", "hidden"}, {"x.AppImage", "", TarEntry::Type::Dir},
                {"y.AppImage.sig", "signature"}, {"link.AppImage", "/etc/passwd", TarEntry::Type::Symlink},
                {"real.AppImage", "the real one"}}),
            "the real one"},
        {"archive, entry climbing out", tar_gz({{"../../x.AppImage", "climber"}}), "climber"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten at the start of each case because the previous case replaced it.
        test::write_file(appimage(), kOld, kOldMode);
        const auto before = test::tree(root());
        const FileId old = file_id(appimage());
        // A running program keeps the file it was started from.
        int running = open(appimage().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(running, 0);

        auto installed = install(c.package);
        ASSERT_TRUE(installed) << installed.error().message;

        EXPECT_EQ(read_file(appimage()), c.expected);
        const FileId now = file_id(appimage());
        EXPECT_EQ(now.permissions, kOldMode);
        // A changed inode shows that the path was renamed over, not rewritten, which is why the
        // descriptor opened before still reads the old text.
        EXPECT_NE(now.inode, old.inode);
        std::string kept(64, '\0');
        // pread returns the number of bytes read, at most 64. kOld is shorter than that, so kept
        // shrinks to exactly the old content.
        kept.resize(static_cast<std::size_t>(pread(running, kept.data(), kept.size(), 0)));
        close(running);
        EXPECT_EQ(kept, kOld);
        // Nothing left behind, and nothing written where an entry's name
        // pointed.
        EXPECT_EQ(test::tree(root()), before);
        // The climbing entry "../../x.AppImage" must not appear beside the AppImage's directory or
        // beside any ancestor up to the root.
        for (fs::path dir = apps(); dir != dir.root_path(); dir = dir.parent_path())
            EXPECT_FALSE(fs::exists(dir / "x.AppImage")) << dir;
    }
}

TEST_F(AppImageInstall, RefusedPackageLeavesTheOldAppImage)
{
    struct Case {
        const char* name;
        Bytes package;
        std::optional<std::string_view> error;  // nullopt: the archive reader's message
    };
    const Case cases[] = {
        {"archive without an AppImage",
            tar_gz({{"notes.txt", "notes"}, {".AppImage", "hidden"}, {"x.AppImage", "", TarEntry::Type::Dir},
                {"y.AppImage.sig", "signature"}, {"link.AppImage", "/bin/sh", TarEntry::Type::Symlink}}),
            kNotInArchive},
        {"empty archive", tar_gz({}), kNotInArchive},
        {"AppImage entry over the size limit", gzip(ustar_header("Big.AppImage", "50000000000") + "some data"),
            kArchivedAppImageTooLarge},
        {"broken gzip", bytes_of(std::string("\x1F\x8B\x08", 3) + "this is no deflate stream at all"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = test::tree(root());
        const FileId old = file_id(appimage());

        auto installed = install(c.package);

        ASSERT_FALSE(installed);
        if (c.error) {
            EXPECT_EQ(installed.error().message, *c.error);
        } else {
            EXPECT_FALSE(installed.error().message.empty());
            EXPECT_NE(installed.error().message, kNotInArchive);
        }
        expect_untouched(before, old);
    }
}

TEST_F(AppImageInstall, WriteFailureLeavesTheOldAppImage)
{
    // One MiB of content against a 64 KiB file size limit, so writing the new copy fails with
    // EFBIG for both package forms.
    const std::string big(1 << 20, 'A');
    const std::pair<const char*, Bytes> cases[] = {
        {"plain bytes", bytes_of(big)},
        {"archive", tar_gz({{"Big.AppImage", big}})},
    };
    for (const auto& [name, package] : cases) {
        SCOPED_TRACE(name);
        const auto before = test::tree(root());
        const FileId old = file_id(appimage());
        Result<void> installed;
        {
            test::ScopedFileSizeLimit full_disk(64 * 1024);
            installed = install(package);
        }
        ASSERT_FALSE(installed);
        // The error is the system's text for EFBIG, unchanged.
        EXPECT_EQ(installed.error().message, std::strerror(EFBIG));
        expect_untouched(before, old);
    }
}

TEST_F(AppImageInstall, MissingAppImageFailsWithTheSystemsMessage)
{
    // With no AppImage at the path, the failure must come before any private directory is made,
    // which leaves tmp empty.
    fs::remove(appimage());
    auto installed = install(bytes_of("new"));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, std::strerror(ENOENT));
    EXPECT_TRUE(test::is_empty_dir(root() / "tmp"));
    EXPECT_FALSE(fs::exists(appimage()));
}

// A replacement killed half-way leaves its private directory behind, with up
// to two copies of an AppImage in it; the next one clears such directories
// away, but never one still in use, one of another user or owner, nor one
// whose files may be the only copies of an AppImage left without its path.
TEST_F(AppImageInstall, WhatKilledReplacementsLeftIsClearedAway)
{
    const fs::path tmp = root() / "tmp";
    const fs::path elsewhere = root() / "elsewhere";
    fs::create_directories(elsewhere);
    test::write_file(elsewhere / "file", "not ours to remove");
    // Held open for the whole test, this directory stands for a replacement running at the same
    // time, and it must survive.
    auto in_use = PrivateDir::create(tmp, "vesko_current_app");
    ASSERT_TRUE(in_use);
    test::write_file(in_use->path() / "new_app.AppImage", "being written");

    struct Case {
        const char* why;
        std::string name;
        std::vector<std::string> files;  // made in a directory of that name
        bool kept;
    };
    // Candidates are directories named with the prefix plus exactly six characters. The
    // seven-character name and the other prefix are left alone whatever they hold.
    const Case cases[] = {
        {"killed while writing", "vesko_current_appAAAAAA", {"new_app.AppImage"}, false},
        {"killed after the rename", "vesko_current_appBBBBBB", {"current_app.AppImage"}, false},
        {"killed while clearing up", "vesko_current_appCCCCCC", {}, false},
        {"killed between two renames: the only copies", "vesko_current_appDDDDDD",
            {"current_app.AppImage", "new_app.AppImage"}, true},
        {"another name", "vesko_current_appEEEEEEE", {"new_app.AppImage"}, true},
        {"another prefix", "vesko_deb_updateFFFFFF", {"package.deb"}, true},
    };
    for (const Case& c : cases) {
        fs::create_directories(tmp / c.name);
        for (const std::string& file : c.files)
            test::write_file(tmp / c.name / file, "copy");
    }
    // Killed after the hard link: the backup is a second name of the file
    // still at the path.
    fs::create_directories(tmp / "vesko_current_appGGGGGG");
    test::write_file(tmp / "vesko_current_appGGGGGG" / "new_app.AppImage", "new");
    // The hard link makes current_app.AppImage a second name of the file still at the path.
    // Removing this directory therefore loses nothing, and it is expected to go.
    ASSERT_EQ(link(appimage().c_str(), (tmp / "vesko_current_appGGGGGG" / "current_app.AppImage").c_str()), 0);
    // Not directories of ours.
    test::write_file(tmp / "vesko_current_appHHHHHH", "a file");
    fs::create_directory_symlink(elsewhere, tmp / "vesko_current_appIIIIII");
    std::set<std::string> kept {in_use->path().filename().string(), "vesko_current_appHHHHHH",
        "vesko_current_appIIIIII"};
    for (const Case& c : cases)
        if (c.kept)
            kept.insert(c.name);
    // As root, a directory handed to another owner must be kept. If chown fails, that directory is
    // root's like the others and is expected to be removed.
    if (geteuid() == 0) {
        fs::create_directories(tmp / "vesko_current_appJJJJJJ");
        if (chown((tmp / "vesko_current_appJJJJJJ").c_str(), 65534, 65534) == 0)
            kept.insert("vesko_current_appJJJJJJ");
    }

    auto installed = install(bytes_of("new"));
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(read_file(appimage()), "new");
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp))
        left.insert(entry.path().filename().string());
    // The remaining entries must match kept exactly, so every other candidate, including the one
    // with the hard-linked backup, has gone.
    EXPECT_EQ(left, kept);
    EXPECT_EQ(read_file(in_use->path() / "new_app.AppImage"), "being written");
    EXPECT_EQ(read_file(elsewhere / "file"), "not ours to remove");
}

// Where the old file cannot get a second name (here: a user who neither owns
// nor may write it, with the kernel's hard-link protection on), it is moved
// aside instead and the new one still ends up in place.
TEST_F(AppImageInstall, WithoutHardLinksTheOldFileIsMovedAside)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const fs::path shared = root() / "shared";
    const fs::path target = shared / "Vesko.AppImage";
    fs::create_directories(shared);
    fs::permissions(root(), fs::perms(0755));
    fs::permissions(shared, fs::perms(0777));
    test::write_file(target, kOld, 0755);

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        std::string outcome;
        // Groups are dropped before the user because after setuid the process could no longer
        // change its group.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            outcome = "skip: cannot become nobody";
        } else if (link(target.c_str(), (shared / "probe").c_str()) == 0) {
            outcome = "skip: hard links are not protected here";
        } else {
            auto installed = install_package(bytes_of("new AppImage"), {core::PackageKind::AppImage, target, {shared}});
            outcome = installed ? "installed" : installed.error().message;
        }
        (void)!write(pipe_fds[1], outcome.data(), outcome.size());
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string outcome;
    char buffer[256];
    // Reads until end of file, which comes once the child's write end closes. The parent closed
    // its own copy first so that end of file can arrive.
    for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, static_cast<std::size_t>(got));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (outcome.starts_with("skip: "))
        GTEST_SKIP() << outcome.substr(6);

    EXPECT_EQ(outcome, "installed");
    EXPECT_EQ(read_file(target), "new AppImage");
    EXPECT_EQ(file_id(target).permissions, 0755u);
    // Only the new file remains in shared, so the old file moved aside and the private directory
    // were both removed.
    EXPECT_EQ(test::tree(shared), std::set<std::string> {"Vesko.AppImage"});
}

// File systems of their own for the device search: tmpfs mounts and a
// read-only bind mount. The test program moves into a private mount namespace
// first where it can, so that nothing it mounts is seen outside it; otherwise
// everything is unmounted when the object goes.
class Mounts {
public:
    Mounts()
    {
        // Runs once per process. After unshare, the whole mount tree is made private so later
        // mounts do not reach other namespaces. If either call fails, the destructor still undoes
        // every recorded mount.
        static const bool private_namespace = [] {
            return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        (void)private_namespace;
    }
    ~Mounts()
    {
        // Reverse order takes later mounts off first, and MNT_DETACH detaches a mount even while
        // it is still in use.
        for (auto it = m_points.rbegin(); it != m_points.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
    }

    // An empty error when the mount is in place, else why not.
    std::string tmpfs(const fs::path& dir)
    {
        fs::create_directories(dir);
        return done(dir, mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m,mode=0755"));
    }
    std::string read_only(const fs::path& dir)
    {
        // Binds the directory onto itself and then remounts that bind read-only. The remount
        // changes the same mount instead of adding one, so it is not recorded.
        std::string error = done(dir, mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr));
        if (error.empty())
            error = done({}, mount("none", dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));
        return error;
    }

private:
    std::string done(const fs::path& dir, int status)
    {
        // On failure, errno's text is returned and nothing is recorded. An empty dir records
        // nothing even on success.
        if (status != 0)
            return std::strerror(errno);
        if (!dir.empty())
            m_points.push_back(dir);
        return {};
    }

    std::vector<fs::path> m_points;
};

TEST_F(AppImageInstall, PrivateDirectoryGoesOnTheAppImagesDevice)
{
    // OtherDevice is a fresh tmpfs, SameDevice a plain directory on the test's file system, and
    // FileInTheWay a regular file at the location. AppDir is the AppImage's own directory, and
    // ReadOnlyAppDir is that directory bind-mounted read-only.
    enum class Place { OtherDevice, SameDevice, FileInTheWay, AppDir, ReadOnlyAppDir };
    struct Case {
        const char* name;
        std::vector<Place> places;
        std::optional<std::string> error;      // nullopt: installed
        std::optional<std::size_t> made_in;  // the location whose directory changed for good
    };
    // In the second case, location 1 shares the AppImage's device, so its time stamp must change.
    // In the fifth, a file at location 1 ends the install with ENOTDIR even though the AppImage's
    // directory comes next.
    const Case cases[] = {
        {"two other devices, then the AppImage's directory", {Place::OtherDevice, Place::OtherDevice, Place::AppDir},
            std::nullopt, std::nullopt},
        {"other device, then a cache on the same device", {Place::OtherDevice, Place::SameDevice, Place::AppDir},
            std::nullopt, 1},
        {"every location on another device", {Place::OtherDevice, Place::OtherDevice, Place::OtherDevice},
            std::string(kNotSameMount), std::nullopt},
        {"the AppImage's directory is read-only", {Place::OtherDevice, Place::OtherDevice, Place::ReadOnlyAppDir},
            std::strerror(EROFS), std::nullopt},
        {"a file where the cache directory should be", {Place::OtherDevice, Place::FileInTheWay, Place::AppDir},
            std::strerror(ENOTDIR), std::nullopt},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        test::write_file(appimage(), kOld, kOldMode);
        // Declared inside the loop so that each case's mounts are undone at the end of its
        // iteration, before the next case mounts its own.
        Mounts mounts;
        std::vector<fs::path> locations;
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            fs::path location = root() / ("case" + std::to_string(n)) / ("location" + std::to_string(i));
            std::string refused;
            switch (c.places[i]) {
            case Place::OtherDevice:
                refused = mounts.tmpfs(location);
                break;
            case Place::SameDevice:
                fs::create_directories(location);
                break;
            case Place::FileInTheWay:
                fs::create_directories(location.parent_path());
                test::write_file(location, "a file");
                break;
            case Place::AppDir:
                location = apps();
                break;
            case Place::ReadOnlyAppDir:
                location = apps();
                refused = mounts.read_only(apps());
                break;
            }
            if (!refused.empty())
                GTEST_SKIP() << "mounting is not permitted here (" << refused << ")";
            locations.push_back(location);
        }
        // A directory's time stamp moves when an entry is made or removed in
        // it, so an old time shows afterwards which locations were tried.
        const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
        // The AppImage's directory is left out because every install writes there. A FileInTheWay
        // location is left out because it is not a directory.
        for (const fs::path& location : locations)
            if (fs::is_directory(location) && location != apps())
                utimensat(AT_FDCWD, location.c_str(), long_ago, 0);
        const FileId old = file_id(appimage());

        auto installed = install(bytes_of("new AppImage"), locations);

        if (c.error) {
            ASSERT_FALSE(installed);
            EXPECT_EQ(installed.error().message, *c.error);
            EXPECT_EQ(read_file(appimage()), kOld);
            EXPECT_EQ(file_id(appimage()).inode, old.inode);
        } else {
            ASSERT_TRUE(installed) << installed.error().message;
            EXPECT_EQ(read_file(appimage()), "new AppImage");
            EXPECT_EQ(file_id(appimage()).permissions, kOldMode);
        }
        for (std::size_t i = 0; i < locations.size(); ++i) {
            if (!fs::is_directory(locations[i]) || locations[i] == apps())
                continue;
            // Whether the install succeeded or failed, every other directory location must end up
            // empty.
            EXPECT_TRUE(test::is_empty_dir(locations[i])) << locations[i];
            if (c.made_in == i) {
                struct stat info {};
                stat(locations[i].c_str(), &info);
                // A time stamp that differs from long_ago shows that an entry was made or removed
                // in that location.
                EXPECT_NE(info.st_mtim.tv_sec, long_ago[1].tv_sec) << locations[i];
            }
        }
        // Only the AppImage remains in its directory, with no private directory or backup left
        // behind.
        EXPECT_EQ(test::tree(apps()), std::set<std::string> {"Vesko.AppImage"});
    }
}

} // namespace
} // namespace vesko::updater
