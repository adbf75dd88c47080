#include "updater/PrivateDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace vesko::updater {

namespace fs = std::filesystem;

std::string system_message(int error)
{
    return std::strerror(error);
}

Result<PrivateDir> PrivateDir::create(const fs::path& parent, std::string_view prefix)
{
    // Until it is locked a new directory looks abandoned, and another process
    // clearing abandoned ones may take it away; then a fresh name is tried.
    int error = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string pattern = (parent / prefix).string() + "XXXXXX";
        if (!mkdtemp(pattern.data()))
            return make_error(system_message(errno));
        int lock = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0) {
            error = errno;
            if (error == ENOENT)
                continue;
            rmdir(pattern.c_str());
            return make_error(system_message(error));
        }
        struct stat info {};
        // A directory removed meanwhile has no links left.
        if (flock(lock, LOCK_EX | LOCK_NB) != 0 || fstat(lock, &info) != 0 || info.st_nlink == 0) {
            error = ENOENT;
            close(lock);
            continue;
        }
        PrivateDir dir {fs::path(pattern), lock};
        // mkdtemp's mode passes through the umask; the directory must not let
        // anyone else in, whatever the umask says.
        if (chmod(dir.m_path.c_str(), 0700) != 0)
            return make_error(system_message(errno));
        return dir;
    }
    return make_error(system_message(error));
}

PrivateDir::PrivateDir(PrivateDir&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_lock(std::exchange(other.m_lock, -1))
{
}

PrivateDir& PrivateDir::operator=(PrivateDir&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, {});
        m_lock = std::exchange(other.m_lock, -1);
    }
    return *this;
}

PrivateDir::~PrivateDir()
{
    remove();
}

void PrivateDir::remove()
{
    if (m_path.empty())
        return;
    // Nothing can be done about a failure here: the install's own outcome is
    // what the caller reports.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
    m_path.clear();
    // Let go only once the directory is gone, so that no one takes it for
    // abandoned while it is being removed.
    if (m_lock >= 0)
        close(std::exchange(m_lock, -1));
}

void PrivateDir::remove_abandoned(const fs::path& parent, std::string_view prefix,
    const std::function<bool(const fs::path&)>& keep)
{
    // Names first, removal after: the listing is not changed while it is read.
    std::vector<fs::path> candidates;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix))
            candidates.push_back(it->path());
    }
    for (const fs::path& path : candidates) {
        // O_NOFOLLOW and the owner check: in a shared temporary directory a
        // name like ours may belong to someone else, or be a link planted to
        // have us remove what it points at.
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // The lock is free only when the process that made the directory is
        // gone; while it is held here, no other process removes it either.
        if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0
            && !(keep && keep(path)))
            fs::remove_all(path, error);
        close(fd);
    }
}

Result<NewFile> NewFile::create(const fs::path& path)
{
    // O_EXCL with O_NOFOLLOW: a file or link someone placed at the name is
    // refused instead of being written through.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return make_error(system_message(errno));
    return NewFile(fd);
}

NewFile::NewFile(NewFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

NewFile::~NewFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

Result<void> NewFile::write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return make_error(system_message(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> NewFile::commit(std::optional<mode_t> mode)
{
    if (mode && fchmod(m_fd, *mode) != 0)
        return make_error(system_message(errno));
    if (fsync(m_fd) != 0)
        return make_error(system_message(errno));
    int fd = std::exchange(m_fd, -1);
    // A failed close can report a write that never reached the disk.
    if (close(fd) != 0)
        return make_error(system_message(errno));
    return {};
}

} // namespace vesko::updater
