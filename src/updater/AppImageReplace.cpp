#include "updater/AppImageReplace.h"

#include "updater/Install.h"
#include "updater/PrivateDir.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesko::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDirPrefix = "vesko_current_app";
constexpr std::string_view kNewName = "new_app.AppImage";

bool is_gzip(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0x1F && bytes[1] == 0x8B && bytes[2] == 0x08;
}

struct ArchiveFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

tl::unexpected<Error> archive_failure(archive* reader)
{
    const char* text = archive_error_string(reader);
    return make_error(text && *text ? text : "the archive could not be read");
}

bool is_appimage_entry(archive_entry* entry)
{
    // Only a regular file carries the program. A link entry would hand over
    // some other file (or none), so it is passed over like any other name.
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry))
        return false;
    const char* path = archive_entry_pathname(entry);
    return path && has_appimage_extension(path);
}

Result<void> copy_entry(archive* reader, NewFile& file)
{
    std::vector<std::uint8_t> buffer(std::size_t {1} << 16);
    std::uint64_t total = 0;
    for (;;) {
        la_ssize_t read = archive_read_data(reader, buffer.data(), buffer.size());
        if (read == 0)
            return {};
        if (read < 0)
            return archive_failure(reader);
        // The size in the entry's header is checked first; this guards an
        // entry whose data runs past what its header said.
        total += static_cast<std::uint64_t>(read);
        if (total > kMaxArchivedAppImage)
            return make_error(std::string(kArchivedAppImageTooLarge));
        if (auto written = file.write({buffer.data(), static_cast<std::size_t>(read)}); !written)
            return written;
    }
}

// Streams the archive's AppImage into `file`. The entry's own path only
// selects it: nothing is ever written to a path taken from the archive, so a
// name like "../../x.AppImage" cannot reach outside the private directory.
Result<void> extract_appimage(std::span<const std::uint8_t> bytes, NewFile& file)
{
    ArchiveReader reader(archive_read_new());
    if (!reader)
        return make_error("the archive could not be read");
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return archive_failure(reader.get());
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return make_error(std::string(kNotInArchive));
        if (status < ARCHIVE_WARN)
            return archive_failure(reader.get());
        if (!is_appimage_entry(entry))
            continue;
        if (archive_entry_size_is_set(entry)
            && static_cast<std::uint64_t>(archive_entry_size(entry)) > kMaxArchivedAppImage)
            return make_error(std::string(kArchivedAppImageTooLarge));
        return copy_entry(reader.get(), file);
    }
}

// Errors with which a file system says it has no hard links at all, as
// opposed to a failure of this one link.
bool links_refused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

void sync_directory(const fs::path& dir)
{
    // Makes the rename itself durable; a failure changes nothing about the
    // install, which has already happened.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// The old file gets a second name in the private directory before the new one
// is renamed over it: the path always names a whole AppImage, and the backup
// is there all along should the rename fail.
Result<void> swap_into_place(const fs::path& fresh, const fs::path& backup, const fs::path& target)
{
    if (link(target.c_str(), backup.c_str()) == 0) {
        if (rename(fresh.c_str(), target.c_str()) != 0)
            return make_error(system_message(errno));
        sync_directory(target.parent_path().empty() ? fs::path(".") : target.parent_path());
        return {};
    }
    if (!links_refused(errno))
        return make_error(system_message(errno));

    // Without hard links the two names can still trade places in one step,
    // which never leaves the path empty: a process killed between two renames
    // would leave no AppImage there at all. The old file ends up under the
    // new one's name in the private directory and goes with it.
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        sync_directory(target.parent_path().empty() ? fs::path(".") : target.parent_path());
        return {};
    }

    // A file system that cannot exchange names either: the old file has to
    // leave its path first; the new one is complete by now, so the gap is two
    // renames wide.
    if (rename(target.c_str(), backup.c_str()) != 0)
        return make_error(system_message(errno));
    if (rename(fresh.c_str(), target.c_str()) != 0) {
        int error = errno;
        if (rename(backup.c_str(), target.c_str()) != 0)
            return make_error(system_message(errno));
        return make_error(system_message(error));
    }
    sync_directory(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    return {};
}

// A replacement killed between the two renames of the last way in
// swap_into_place left the AppImage's path empty: the backup and the new file
// beside it are then the only copies, and stay for the user to find.
bool holds_only_copies(const fs::path& dir)
{
    struct stat backup {};
    struct stat fresh {};
    return lstat((dir / kBackupName).c_str(), &backup) == 0 && backup.st_nlink == 1
        && lstat((dir / kNewName).c_str(), &fresh) == 0;
}

Result<void> replace_through(const PrivateDir& dir, std::span<const std::uint8_t> bytes, const fs::path& target,
    mode_t permissions)
{
    const fs::path fresh = dir.path() / kNewName;
    auto file = NewFile::create(fresh);
    if (!file)
        return tl::unexpected(file.error());
    Result<void> written = is_gzip(bytes) ? extract_appimage(bytes, *file) : file->write(bytes);
    if (!written)
        return written;
    if (auto done = file->commit(permissions); !done)
        return done;
    return swap_into_place(fresh, dir.path() / kBackupName, target);
}

} // namespace

bool has_appimage_extension(std::string_view path)
{
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    std::string_view name = path.substr(path.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    return name.substr(dot + 1) == "AppImage";
}

Result<void> replace_appimage(std::span<const std::uint8_t> bytes, const fs::path& file_to_replace,
    const std::vector<fs::path>& temp_locations)
{
    struct stat old {};
    if (stat(file_to_replace.c_str(), &old) != 0)
        return make_error(system_message(errno));
    const mode_t permissions = old.st_mode & 07777;

    for (const fs::path& location : temp_locations) {
        // Replacements killed before they could clean up left their
        // directories, each with up to two copies of an AppImage.
        PrivateDir::remove_abandoned(location, kDirPrefix, holds_only_copies);
        // A location where the directory cannot be made is reported, not
        // passed over, so the user learns what stands in the way (a full or
        // read-only file system, a missing cache directory).
        auto dir = PrivateDir::create(location, kDirPrefix);
        if (!dir)
            return tl::unexpected(dir.error());
        struct stat where {};
        if (stat(dir->path().c_str(), &where) != 0)
            return make_error(system_message(errno));
        // Only a directory on the AppImage's device lets the new file be
        // renamed into place; any other is removed with `dir`.
        if (where.st_dev == old.st_dev)
            return replace_through(*dir, bytes, file_to_replace, permissions);
    }
    return make_error(std::string(kNotSameMount));
}

} // namespace vesko::updater
