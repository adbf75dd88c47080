/*
 * Text-only POSIX path operations: normalising, joining and splitting paths into name, parent and
 * extension.
 */
#pragma once

// POSIX path arithmetic on text, without touching the file system.

#include "core/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::bridge::path {

inline constexpr const char* kSeparator = "/";
inline constexpr const char* kDelimiter = ":";

std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
bool is_absolute(std::string_view path);
// The ext suffix is removed only when the name ends with it and is longer than it.
[[nodiscard]] Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext = {});
[[nodiscard]] Result<std::string> dirname(std::string_view path);
[[nodiscard]] Result<std::string> extname(std::string_view path);

} // namespace vesko::bridge::path
