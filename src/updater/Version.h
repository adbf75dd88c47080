#pragma once

// Release versions: SemVer 2.0.0 text, its precedence, and the build-metadata
// order the updater adds on top of it so that a rebuilt release (1.0.0+hotfix)
// counts as newer than the same version without metadata.

#include "core/Result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::updater {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // identifiers between "-" and "+"
    std::vector<std::string> build;        // identifiers after "+"

    bool operator==(const Version&) const = default;
};

// Strict SemVer 2.0.0 (no leading "v", no leading zeros in numbers, no empty
// identifiers); the error says what is wrong and where.
[[nodiscard]] Result<Version> parse_version(std::string_view text);

// The canonical text: "1.2.3-rc.1+build.7".
std::string to_string(const Version& version);

// SemVer precedence: build metadata is ignored.
std::strong_ordering compare_precedence(const Version& a, const Version& b);
// Precedence, then build metadata compared like pre-release identifiers, with
// no metadata sorting first.
std::strong_ordering compare_versions(const Version& a, const Version& b);

} // namespace vesko::updater
