#pragma once

// Fetching a release package and proving with its signature that the maker
// made it. The whole package is held in memory and verified before anything
// else sees it. Blocks on the network; the service runs it on a worker.

#include "bridge/Resources.h"
#include "core/Command.h"
#include "core/Result.h"
#include "updater/Check.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vesko::updater {

// A package is held in memory whole; anything larger is refused before (by
// its Content-Length) or while it arrives.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t(2) << 30;  // 2 GiB

// Verified package bytes, kept in the calling web view's resource table until
// they are installed.
struct DownloadedPackage : bridge::Resource {
    core::Bytes bytes;
};

// The page's additions to one download.
struct DownloadRequest {
    HeaderList headers;  // appended to the check's
    std::optional<std::chrono::milliseconds> timeout;  // replaces the check's
};

// Receives Started, Progress and Finished as compact JSON text, members in
// order ({"event":"Progress","data":{"chunkLength":N}}).
using ProgressSink = std::function<void(std::string message)>;

// Downloads the release of `update` and verifies it with `pubkey`; the error
// is the text the page receives.
[[nodiscard]] Result<core::Bytes> download_release(const PendingUpdate& update, const DownloadRequest& request,
    const UpdaterSettings& settings, const ProgressSink& progress);

// The Content-Length rule: visible ASCII that reads as an unsigned 64-bit
// decimal number, otherwise nothing.
std::optional<std::uint64_t> read_content_length(const std::optional<std::string>& header);

} // namespace vesko::updater
