/*
 * Turns an endpoint's JSON answer into an UpdateManifest and finds the package for this build in
 * it. read_manifest reads the version, the optional notes and pub_date, and then either the
 * "platforms" map or the top-level url and signature, in that order; the first member that fails
 * ends the read with its message. Every member goes through find_member, so an absent member and a
 * null one are treated the same. platform_keys builds the search order that locate_release walks
 * through, and a dynamic manifest skips that search entirely.
 */
#include "updater/Manifest.h"

#include "updater/Endpoint.h"

#include <algorithm>
#include <optional>

namespace vesko::updater {

namespace {

// Read as the endpoint wrote it: `raw` hands the page its members in order.
using json = nlohmann::ordered_json;

// A package address or signature is short; anything near these sizes is not
// one, and would otherwise be kept with the pending update and handed to the
// HTTP client or the signature decoder.
constexpr std::size_t kMaxUrlLength = 64 * 1024;
constexpr std::size_t kMaxSignatureLength = 64 * 1024;

std::string invalid_type(std::string_view member, std::string_view expected)
{
    return "invalid type for " + std::string(member) + ": expected " + std::string(expected);
}

// The member named `key`, or nothing when it is absent or null (an optional
// member written as null means the same as one left out).
const json* find_member(const json& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// `shown` names the member in messages ("`notes`", "`url` of platform `x`").
Result<std::optional<std::string>> optional_string(
    const json& object, std::string_view key, std::string_view shown, std::size_t max_length = std::string::npos)
{
    const json* member = find_member(object, key);
    if (member == nullptr)
        return std::nullopt;
    // The type is checked before the length, so `"notes": 5` fails as "invalid type for `notes`:
    // expected a string".
    if (!member->is_string())
        return make_error(invalid_type(shown, "a string"));
    const auto& text = member->get_ref<const std::string&>();
    // Only url and signature pass a limit; notes and pub_date keep the npos default and are
    // unbounded here. A 65537-character url fails as "`url` is longer than 65536 characters".
    if (text.size() > max_length)
        return make_error(std::string(shown) + " is longer than " + std::to_string(max_length) + " characters");
    return text;
}

Result<std::string> package_url(const json& object, std::string_view shown, std::string_view missing)
{
    auto url = optional_string(object, "url", shown, kMaxUrlLength);
    if (!url)
        return tl::unexpected(url.error());
    // The outer Result succeeded, but the inner optional is empty when the member is absent or
    // null, so the caller's own text for a missing field is used.
    if (!*url)
        return make_error(std::string(missing));
    // Only the scheme check's error matters here; its value is dropped and the url is kept exactly
    // as written.
    if (auto scheme = url_scheme(**url); !scheme)
        return make_error("invalid value for " + std::string(shown) + ": " + scheme.error().message);
    return std::move(**url);
}

Result<std::string> package_signature(const json& object, std::string_view shown, std::string_view missing)
{
    auto signature = optional_string(object, "signature", shown, kMaxSignatureLength);
    if (!signature)
        return tl::unexpected(signature.error());
    if (!*signature)
        return make_error(std::string(missing));
    return std::move(**signature);
}

Result<Version> read_version(const json& object)
{
    // "version" wins, and "name" is read only when "version" is absent or null. `key` follows
    // whichever was used, so `{"name": 5}` reports "invalid type for `name`".
    std::string_view key = "version";
    const json* member = find_member(object, key);
    if (member == nullptr) {
        key = "name";
        member = find_member(object, key);
    }
    if (member == nullptr)
        return make_error("missing field `version`");
    if (!member->is_string())
        return make_error(invalid_type("`" + std::string(key) + "`", "a string"));
    std::string_view text = member->get_ref<const std::string&>();
    // Tags are often written "v1.2.3" (or "vv1.2.3" by mistake).
    text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
    // With "vv1.2.3" the first non-'v' is at index 2, leaving "1.2.3". With "vvv"
    // find_first_not_of gives npos, min clamps it to the size, and an empty text reaches
    // parse_version.
    return parse_version(text);
}

Result<std::map<std::string, PlatformEntry>> read_platforms(const json& platforms)
{
    if (!platforms.is_object())
        return make_error(invalid_type("`platforms`", "an object"));
    std::map<std::string, PlatformEntry> entries;
    // A malformed entry under any key fails the whole manifest, even one this build would never
    // look up.
    for (const auto& [key, value] : platforms.items()) {
        const std::string platform = "platform `" + key + "`";
        if (!value.is_object())
            return make_error(invalid_type(platform, "an object"));
        auto url = package_url(value, "`url` of " + platform, "missing field `url` in " + platform);
        if (!url)
            return tl::unexpected(url.error());
        auto signature
            = package_signature(value, "`signature` of " + platform, "missing field `signature` in " + platform);
        if (!signature)
            return tl::unexpected(signature.error());
        entries.emplace(key, PlatformEntry {std::move(*url), std::move(*signature)});
    }
    return entries;
}

std::string key_list(std::span<const std::string> keys)
{
    std::string list = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            list += ", ";
        // dump() quotes and escapes each key, so two keys read as ["a", "b"] with double quotes.
        list += json(keys[i]).dump();
    }
    return list + "]";
}

} // namespace

Result<UpdateManifest> read_manifest(const nlohmann::ordered_json& value)
{
    if (!value.is_object())
        return make_error(invalid_type("the update manifest", "an object"));
    UpdateManifest manifest;

    auto version = read_version(value);
    if (!version)
        return tl::unexpected(version.error());
    manifest.version = std::move(*version);

    auto notes = optional_string(value, "notes", "`notes`");
    if (!notes)
        return tl::unexpected(notes.error());
    manifest.notes = std::move(*notes);

    auto date = optional_string(value, "pub_date", "`pub_date`");
    if (!date)
        return tl::unexpected(date.error());
    if (*date) {
        // The date stays text until it parses as RFC 3339; a parse error is prefixed with the
        // member's name.
        auto time = parse_rfc3339(**date);
        if (!time)
            return make_error("invalid value for `pub_date`: " + time.error().message);
        manifest.pub_date = *time;
    }

    // The static form wins: with "platforms" present, a top-level "url" and
    // "signature" are not read at all.
    if (const json* platforms = find_member(value, "platforms")) {
        auto entries = read_platforms(*platforms);
        if (!entries)
            return tl::unexpected(entries.error());
        manifest.platforms = std::move(*entries);
    } else {
        auto url = package_url(value, "`url`", kUrlNotSet);
        if (!url)
            return tl::unexpected(url.error());
        auto signature = package_signature(value, "`signature`", kSignatureNotSet);
        if (!signature)
            return tl::unexpected(signature.error());
        manifest.url = std::move(*url);
        manifest.signature = std::move(*signature);
    }

    // The copy is taken only after every check has passed, so a failed read never holds a raw
    // object.
    manifest.raw = value;
    return manifest;
}

std::vector<std::string> platform_keys(const std::optional<std::string>& target, core::PackageKind kind)
{
    if (target)
        return {*target};
    const std::string plain = std::string(kTargetOs) + "-" + std::string(kTargetArch);
    if (kind == core::PackageKind::None)
        return {plain};
    // The installer-specific key is tried first and the plain "linux-x86_64" second. A caller's
    // target replaces both and has no fallback.
    return {plain + "-" + std::string(core::installer_name(kind)), plain};
}

Result<PlatformEntry> locate_release(
    const UpdateManifest& manifest, std::span<const std::string> keys, bool target_given)
{
    // In a dynamic manifest `keys` is ignored. read_manifest sets both fields, and these checks
    // cover a manifest built by other means.
    if (!manifest.platforms) {
        if (!manifest.url)
            return make_error(std::string(kUrlNotSet));
        if (!manifest.signature)
            return make_error(std::string(kSignatureNotSet));
        return PlatformEntry {*manifest.url, *manifest.signature};
    }
    for (const std::string& key : keys)
        if (const auto it = manifest.platforms->find(key); it != manifest.platforms->end())
            return it->second;
    // Only the first key is named; with an empty `keys` the name in the message is empty.
    if (target_given)
        return make_error("the platform `" + (keys.empty() ? std::string() : keys.front())
            + "` was not found in the response `platforms` object");
    // key_list brings its own brackets, so the message reads `["linux-x86_64-…", "linux-x86_64"]`
    // inside the backticks.
    return make_error(
        "None of the fallback platforms `" + key_list(keys) + "` were found in the response `platforms` object");
}

} // namespace vesko::updater
