#pragma once

// The scratch space of one install: a directory only its owner can enter,
// with a fresh random name, removed with everything in it when the object
// goes away, whatever the outcome. Files are created in it exclusively.

#include "core/Result.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesko::updater {

// The system's text for an errno value ("Permission denied").
std::string system_message(int error);

class PrivateDir {
public:
    // Creates "<parent>/<prefix>XXXXXX" with mode 0700. The error is the
    // system's message.
    [[nodiscard]] static Result<PrivateDir> create(const std::filesystem::path& parent, std::string_view prefix);

    PrivateDir(PrivateDir&& other) noexcept;
    PrivateDir& operator=(PrivateDir&& other) noexcept;
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    ~PrivateDir();

    const std::filesystem::path& path() const { return m_path; }

    // Removes what processes killed in the middle of an install left in
    // `parent`: directories "<prefix>XXXXXX" of this user that no living
    // PrivateDir holds, unless `keep` says to leave one.
    static void remove_abandoned(const std::filesystem::path& parent, std::string_view prefix,
        const std::function<bool(const std::filesystem::path&)>& keep = {});

private:
    PrivateDir(std::filesystem::path path, int lock) : m_path(std::move(path)), m_lock(lock) { }
    void remove();

    std::filesystem::path m_path;  // empty once moved from
    // An open descriptor of the directory with an exclusive lock on it, held
    // for the object's lifetime: the kernel frees it when the process ends,
    // however it ends, which tells a directory in use from an abandoned one.
    int m_lock = -1;
};

// A file that did not exist before (never one planted in its place, nor a
// link), mode 0600 until `commit` says otherwise, flushed to disk on commit.
class NewFile {
public:
    [[nodiscard]] static Result<NewFile> create(const std::filesystem::path& path);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    [[nodiscard]] Result<void> write(std::span<const std::uint8_t> bytes);
    // Sets `mode` (when given), flushes and closes the file.
    [[nodiscard]] Result<void> commit(std::optional<mode_t> mode = std::nullopt);

private:
    explicit NewFile(int fd) : m_fd(fd) { }

    int m_fd = -1;
};

} // namespace vesko::updater
