#include "updater/PrivateDir.h"

#include <fcntl.h>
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
    std::string pattern = (parent / prefix).string() + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        return make_error(system_message(errno));
    PrivateDir dir {fs::path(pattern)};
    // mkdtemp's mode passes through the umask; the directory must not let
    // anyone else in, whatever the umask says.
    if (chmod(dir.m_path.c_str(), 0700) != 0)
        return make_error(system_message(errno));
    return dir;
}

PrivateDir::PrivateDir(PrivateDir&& other) noexcept
    : m_path(std::exchange(other.m_path, {}))
{
}

PrivateDir& PrivateDir::operator=(PrivateDir&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, {});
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
