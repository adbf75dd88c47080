#pragma once

// The state file: where it lives, how it is read (strictly: any flaw rejects
// the whole file) and how it is written (exact layout, replaced atomically).

#include "core/Result.h"
#include "window_state/WindowRecordTable.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesko::window_state {

// The user's configuration directory: XDG_CONFIG_HOME when it is absolute,
// otherwise ".config" in the home directory; nothing when neither is known.
std::optional<std::filesystem::path> config_home(const std::optional<std::string>& xdg_config_home,
    const std::optional<std::string>& home);
// The same, from this process's environment (and the password database when
// HOME is unset).
std::optional<std::filesystem::path> user_config_home();

// <config home>/<application identifier>/<file name>.
std::filesystem::path state_file_path(const std::filesystem::path& config_home, std::string_view identifier,
    std::string_view filename);

// One object of records with all ten keys each; unknown keys are skipped.
// Nothing at all on any flaw, including a key repeated within a record.
std::optional<RecordMap> parse_state(std::string_view text);

// Two-space indent, fixed key order, no final newline; "{}" when empty.
std::string serialize_state(const RecordMap& records);

// The real file holds a few hundred bytes per window; anything past this is
// not a state file.
inline constexpr std::size_t kMaxStateFileBytes = std::size_t(1) << 20;

// The file's text when it is a regular file of at most kMaxStateFileBytes
// that can be read whole without waiting; nothing otherwise.
std::optional<std::string> read_state_text(const std::filesystem::path& file);

// The records of the file, or none when it is missing, unreadable, not a
// regular file, too large or flawed. The file itself is never touched.
RecordMap load_state_file(const std::filesystem::path& file);

// Writes `contents` to a temporary file beside `file`, flushes it to disk and
// renames it over `file`, creating the directories first. On any error the
// temporary file is removed and `file` keeps its old contents.
[[nodiscard]] Result<void> write_state_file(const std::filesystem::path& file, std::string_view contents);

} // namespace vesko::window_state
