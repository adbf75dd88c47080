/*
 * Tests the update manifest reader and the two helpers that pick a release out of a manifest.
 * read_manifest turns a parsed JSON value into an UpdateManifest or an error whose message the
 * tests compare word for word. platform_keys builds the ordered list of platform keys to try from
 * an optional target and a package kind. locate_release then takes a manifest, that key list and
 * whether a target was given, and returns the chosen entry or an error naming what it looked for.
 * Every input is literal JSON, so no files or network are involved.
 */
#include "updater/Manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::updater {
namespace {

using nlohmann::json;

// Reads a manifest the caller expects to be valid; on failure the input and the reader's message
// are reported, and a default UpdateManifest is returned so later checks fail instead of touching
// an absent value.
UpdateManifest read(const json& value)
{
    auto manifest = read_manifest(value);
    EXPECT_TRUE(manifest) << value.dump() << ": " << manifest.error().message;
    return manifest.value_or(UpdateManifest {});
}

// The dynamic form carries url and signature at the top level and has no platforms object.
TEST(Manifest, ReadsTheDynamicFormWithItsOptionalMembersAndKeepsTheWholeObject)
{
    const json value = json::parse(R"({
        "version": "v1.0.1", "notes": "Fixes", "pub_date": "2024-05-01T12:00:00+02:00",
        "url": "https://dl.example.invalid/Vesko.AppImage", "signature": "c2ln", "extra": {"kept": [1, 2]}
    })");
    const UpdateManifest manifest = read(value);
    EXPECT_EQ(to_string(manifest.version), "1.0.1");
    EXPECT_EQ(manifest.notes, "Fixes");
    ASSERT_TRUE(manifest.pub_date);
    // The offset given in pub_date is kept: formatting it back gives the same +02:00 string, not a
    // UTC time.
    EXPECT_EQ(format_rfc3339(*manifest.pub_date), "2024-05-01T12:00:00+02:00");
    EXPECT_EQ(manifest.url, "https://dl.example.invalid/Vesko.AppImage");
    EXPECT_EQ(manifest.signature, "c2ln");
    EXPECT_FALSE(manifest.platforms);
    // raw holds the whole input as an ordered_json, unknown members such as "extra" included.
    EXPECT_EQ(manifest.raw, nlohmann::ordered_json(value));

    // "name" stands for "version"; every leading "v" goes; null members count
    // as absent.
    const UpdateManifest aliased = read(json::parse(R"({
        "name": "vv2.0.0-rc.1+b", "notes": null, "pub_date": null, "platforms": null,
        "url": "http://127.0.0.1:1/p", "signature": "s"
    })"));
    // The prerelease part "-rc.1" and build part "+b" survive once both leading "v"s are stripped.
    EXPECT_EQ(to_string(aliased.version), "2.0.0-rc.1+b");
    EXPECT_FALSE(aliased.notes);
    EXPECT_FALSE(aliased.pub_date);
    EXPECT_FALSE(aliased.platforms);
    // A plain http URL to a loopback address is accepted too.
    EXPECT_EQ(aliased.url, "http://127.0.0.1:1/p");
}

// Once platforms is present, the top-level url is not read at all, so the number 5 raises no type
// error; platform entries may carry extra members such as "size".
TEST(Manifest, ReadsTheStaticFormAndIgnoresTopLevelPackageMembersThen)
{
    const UpdateManifest manifest = read(json::parse(R"({
        "version": "1.2.0", "url": 5,
        "platforms": {
            "linux-x86_64": {"url": "https://dl.example.invalid/a", "signature": "sa"},
            "linux-x86_64-deb": {"url": "https://dl.example.invalid/b", "signature": "sb", "size": 7}
        }
    })"));
    ASSERT_TRUE(manifest.platforms);
    EXPECT_EQ(manifest.platforms->size(), 2u);
    EXPECT_EQ(manifest.platforms->at("linux-x86_64-deb").url, "https://dl.example.invalid/b");
    EXPECT_EQ(manifest.platforms->at("linux-x86_64-deb").signature, "sb");
    // Top-level url and signature stay unset in the static form.
    EXPECT_FALSE(manifest.url);
    EXPECT_FALSE(manifest.signature);
}

// Each case pairs an input with the exact message; version is checked before url and signature,
// and every URL must be absolute.
TEST(Manifest, RefusesBrokenManifestsWithTheReadersMessage)
{
    // Members of a valid platform entry, spliced in so platform "a" passes and the error can only
    // name "b".
    const std::string platform_ok = R"("signature": "s", "url": "https://h.invalid/p")";
    const std::pair<std::string, std::string> cases[] = {
        {R"([])", "invalid type for the update manifest: expected an object"},
        {R"({"url": "https://h.invalid/p", "signature": "s"})", "missing field `version`"},
        {R"({"version": null, "url": "https://h.invalid/p", "signature": "s"})", "missing field `version`"},
        {R"({"version": 1})", "invalid type for `version`: expected a string"},
        {R"({"name": ["1.0.0"]})", "invalid type for `name`: expected a string"},
        {R"({"version": "1.0"})", "unexpected end of input while parsing patch version number"},
        {R"({"version": "V1.0.0"})", "unexpected character 'V' while parsing major version number"},
        {R"({"version": "1.0.0", "notes": 3})", "invalid type for `notes`: expected a string"},
        {R"({"version": "1.0.0", "pub_date": "yesterday"})",
            "invalid value for `pub_date`: unexpected character 'y' while parsing the year"},
        {R"({"version": "1.0.0", "pub_date": 1714557600})", "invalid type for `pub_date`: expected a string"},
        {R"({"version": "1.0.0"})", "the `url` field was not set on the updater response"},
        {R"({"version": "1.0.0", "signature": "s"})", "the `url` field was not set on the updater response"},
        {R"({"version": "1.0.0", "url": "https://h.invalid/p"})",
            "the `signature` field was not set on the updater response"},
        {R"({"version": "1.0.0", "url": 7, "signature": "s"})", "invalid type for `url`: expected a string"},
        {R"({"version": "1.0.0", "url": "https://h.invalid/p", "signature": {}})",
            "invalid type for `signature`: expected a string"},
        {R"({"version": "1.0.0", "url": "dl/Vesko.AppImage", "signature": "s"})",
            "invalid value for `url`: URI is not absolute, and no base URI was provided"},
        {R"({"version": "1.0.0", "platforms": []})", "invalid type for `platforms`: expected an object"},
        {R"({"version": "1.0.0", "platforms": {"linux-x86_64": "https://h.invalid/p"}})",
            "invalid type for platform `linux-x86_64`: expected an object"},
        {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"signature": "s"}}})",
            "missing field `url` in platform `linux-x86_64`"},
        {R"({"version": "1.0.0", "platforms": {"a": {)" + platform_ok + R"(}, "b": {"url": "https://h.invalid/p"}}})",
            "missing field `signature` in platform `b`"},
        {R"({"version": "1.0.0", "platforms": {"a": {"url": "/p", "signature": "s"}}})",
            "invalid value for `url` of platform `a`: URI is not absolute, and no base URI was provided"},
        {R"({"version": "1.0.0", "platforms": {"a": {"url": false, "signature": "s"}}})",
            "invalid type for `url` of platform `a`: expected a string"},
        {R"({"version": "1.0.0", "url": "https://h.invalid/p", "signature": ")" + std::string(70000, 'A') + R"("})",
            "`signature` is longer than 65536 characters"},
    };
    // ASSERT stops at an accepted input so error() is never read from a success value; traces are
    // cut to 200 characters because one case holds a 70000-character signature.
    for (const auto& [text, message] : cases) {
        auto manifest = read_manifest(json::parse(text));
        ASSERT_FALSE(manifest) << text.substr(0, 200);
        EXPECT_EQ(manifest.error().message, message) << text.substr(0, 200);
    }
}

// Without a target the kind-specific key comes first and the generic "linux-x86_64" second;
// PackageKind::None gives only the generic key, and a given target replaces both, whatever the
// kind.
TEST(Manifest, PlatformKeysFollowTheTargetOrThePackageKind)
{
    using Keys = std::vector<std::string>;
    EXPECT_EQ(
        platform_keys(std::nullopt, core::PackageKind::AppImage), (Keys {"linux-x86_64-appimage", "linux-x86_64"}));
    EXPECT_EQ(platform_keys(std::nullopt, core::PackageKind::Rpm), (Keys {"linux-x86_64-rpm", "linux-x86_64"}));
    EXPECT_EQ(platform_keys(std::nullopt, core::PackageKind::None), (Keys {"linux-x86_64"}));
    EXPECT_EQ(platform_keys("darwin-aarch64", core::PackageKind::AppImage), (Keys {"darwin-aarch64"}));
}

TEST(Manifest, LocatesThePackageOrNamesEveryKeyTried)
{
    // Wraps a platforms object in a manifest with a version and no top-level url, so it reads as
    // the static form.
    const auto manifest_with = [](const char* platforms) {
        return read(json::parse(std::string(R"({"version": "1.0.0", "platforms": )") + platforms + "}"));
    };
    const auto appimage_keys = platform_keys(std::nullopt, core::PackageKind::AppImage);

    // The keys are tried in list order, not JSON order: with both keys present the appimage entry
    // wins although it is written second.
    const struct {
        UpdateManifest manifest;
        std::vector<std::string> keys;
        // Chooses the error wording: with a target the message names that one platform, without
        // one it lists every fallback key tried.
        bool target_given;
        std::string url_or_error;
    } cases[] = {
        {manifest_with(R"({"linux-x86_64": {"url": "https://h.invalid/plain", "signature": "s"}})"), appimage_keys,
            false, "https://h.invalid/plain"},
        {manifest_with(R"({"linux-x86_64": {"url": "https://h.invalid/plain", "signature": "s"},
                           "linux-x86_64-appimage": {"url": "https://h.invalid/app", "signature": "s"}})"),
            appimage_keys, false, "https://h.invalid/app"},
        {manifest_with(R"({"linux-x86_64-deb": {"url": "https://h.invalid/deb", "signature": "s"}})"), appimage_keys,
            false,
            R"(None of the fallback platforms `["linux-x86_64-appimage", "linux-x86_64"]` were found in the response `platforms` object)"},
        {manifest_with(R"({})"), platform_keys(std::nullopt, core::PackageKind::None), false,
            R"(None of the fallback platforms `["linux-x86_64"]` were found in the response `platforms` object)"},
        {manifest_with(R"({"linux-x86_64": {"url": "https://h.invalid/plain", "signature": "s"}})"),
            platform_keys("darwin-aarch64", core::PackageKind::AppImage), true,
            "the platform `darwin-aarch64` was not found in the response `platforms` object"},
        {manifest_with(R"({"custom": {"url": "https://h.invalid/custom", "signature": "s"}})"),
            platform_keys("custom", core::PackageKind::AppImage), true, "https://h.invalid/custom"},
        // The dynamic form answers with its own members, whatever the keys.
        {read(json::parse(R"({"version": "1.0.0", "url": "https://h.invalid/dyn", "signature": "s"})")),
            platform_keys("custom", core::PackageKind::AppImage), true, "https://h.invalid/dyn"},
    };
    // Success yields the entry's url and failure its message, so one expected string covers both
    // outcomes.
    for (const auto& c : cases) {
        auto entry = locate_release(c.manifest, c.keys, c.target_given);
        EXPECT_EQ(entry ? entry->url : entry.error().message, c.url_or_error);
    }
}

} // namespace
} // namespace vesko::updater
