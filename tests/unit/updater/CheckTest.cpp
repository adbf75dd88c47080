/*
 * Tests check_for_update against loopback HTTP servers created for each case. settings_for turns
 * server base addresses into endpoint templates, build supplies a fixed AppImage build at version
 * 1.0.0, and each test inspects either the offered PendingUpdate or the exact error text. The
 * endpoint-loop test shows which failure survives as the final error when every endpoint fails,
 * and that a later success discards earlier failures. The remaining tests cover version
 * comparison, static manifests keyed by platform, the request the server records, the description
 * built by describe_update, and manifests missing required fields.
 */
#include "support/TestSupport.h"
#include "updater/Check.h"

#include <gtest/gtest.h>

namespace vesko::updater {
namespace {

using namespace vesko::test;
using nlohmann::json;

// All four placeholders appear, one of them in the query string. For the fixed build a server
// therefore records /api/linux/x86_64/1.0.0?kind=appimage, unless a test overrides the target.
const std::string kTemplate = "/api/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}";

BuildInfo build()
{
    // Version 1.0.0 is the baseline that every manifest version below is compared against. The
    // path is what a found update reports as file_to_replace.
    return {*parse_version("1.0.0"), core::PackageKind::AppImage, std::filesystem::path("/opt/Vesko.AppImage")};
}

UpdaterSettings settings_for(const std::vector<std::string>& bases)
{
    UpdaterSettings settings;
    // Each base gets the same template appended, giving one endpoint per server, and the order of
    // bases is the order the check tries them in.
    for (const auto& base : bases)
        settings.endpoints.push_back(base + kTemplate);
    // Every base in these tests is a plain http loopback address, and this flag lets the check use
    // such endpoints.
    settings.insecure_transport = true;
    return settings;
}

// Dynamic form: a top-level url and signature with no platforms object. The signature is only an
// opaque string, because the check itself neither downloads nor verifies anything.
json dynamic_manifest(const std::string& version)
{
    return {{"version", version}, {"notes", "Fixes"}, {"url", "https://dl.vesko.invalid/Vesko.AppImage"},
        {"signature", "c2ln"}};
}

HttpResponse answer(unsigned status, const std::string& body = {})
{
    // The header list is empty and the body defaults to empty, which is all the 404 and 204
    // answers send.
    return {status, "application/json", body, {}};
}

// An address where nothing listens: a server that was there and is gone.
std::string refused_base()
{
    // The server is destroyed when this function returns, so by the time the check connects to the
    // returned address the port has nothing listening.
    LoopbackServer gone([](const HttpRequest&) { return answer(200); });
    return "http://127.0.0.1:" + std::to_string(gone.port());
}

// Expected outcomes: two 404s give only the generic message, so bad statuses are not kept. A
// transport or JSON failure is kept even when a later endpoint answers 404. Any later success
// replaces an earlier failure.
TEST(UpdateCheck, TheEndpointLoopRemembersTransportAndJsonErrorsButNotBadStatuses)
{
    const std::string valid = dynamic_manifest("1.0.1").dump();
    struct Case {
        const char* name;
        std::vector<std::optional<HttpResponse>> endpoints;  // nullopt: connection refused
        // Compared with starts_with, because transport errors continue with address-specific
        // detail.
        std::optional<std::string> error;                    // a prefix of the error, or success
    };
    // The last case pads notes to 300 KiB, which exceeds the 262144-byte (256 KiB) bound named in
    // the error.
    const std::vector<Case> cases {
        {"second answers after a refusal", {std::nullopt, answer(200, valid)}, std::nullopt},
        {"both 404", {answer(404), answer(404)}, "Could not fetch a valid release JSON from the remote"},
        {"500 then refused: the transport error", {answer(500), std::nullopt}, "Failed to connect"},
        {"bad JSON then 404: the JSON error", {answer(200, "{oops"), answer(404)},
            "the update manifest is not valid JSON"},
        {"bad JSON then valid: cleared", {answer(200, "{oops"), answer(200, valid)}, std::nullopt},
        {"a manifest over its bound", {answer(200, R"({"notes":")" + std::string(300 << 10, 'n') + R"("})")},
            "the update manifest is larger than 262144 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Servers are kept in this vector so they all stay alive until the check below has
        // finished; they are destroyed at the end of the iteration.
        std::vector<std::unique_ptr<LoopbackServer>> servers;
        std::vector<std::string> bases;
        for (const auto& endpoint : c.endpoints) {
            if (!endpoint) {
                // A refused endpoint still needs an address in the list so the endpoint order
                // matches the case.
                bases.push_back(refused_base());
                continue;
            }
            // The lambda holds its own copy of the response, so it does not depend on the case
            // table while the server thread answers.
            servers.push_back(std::make_unique<LoopbackServer>([r = *endpoint](const HttpRequest&) { return r; }));
            bases.push_back("http://127.0.0.1:" + std::to_string(servers.back()->port()));
        }
        // An empty CheckRequest means the default target, no extra headers and no downgrades.
        auto result = check_for_update(settings_for(bases), build(), {});
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().message.starts_with(*c.error)) << result.error().message;
        } else {
            ASSERT_TRUE(result) << result.error().message;
            // The outer Result reports failure. The inner optional is empty when the check
            // succeeds but offers nothing.
            ASSERT_TRUE(result->has_value());
            EXPECT_EQ(to_string((*result)->version), "1.0.1");
        }
    }
}

// A 204 from the first endpoint is a successful "no update" answer that stops the loop.
TEST(UpdateCheck, NoContentEndsTheCheckBeforeLaterEndpoints)
{
    LoopbackServer first([](const HttpRequest&) { return answer(204); });
    LoopbackServer second([](const HttpRequest&) { return answer(200, dynamic_manifest("2.0.0").dump()); });
    auto base = [](const LoopbackServer& s) { return "http://127.0.0.1:" + std::to_string(s.port()); };
    auto result = check_for_update(settings_for({base(first), base(second)}), build(), {});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_FALSE(result->has_value());
    // The second server never received a request, proving the loop stopped rather than moving on
    // to the next endpoint.
    EXPECT_TRUE(second.requests().empty());
}

// One endpoint answering `manifest`; the check's result.
Result<std::optional<PendingUpdate>> check_against(const json& manifest, CheckRequest request = {},
    std::vector<HttpRequest>* seen = nullptr)
{
    // The handler captures manifest by reference. This is valid because the server is destroyed at
    // the end of this function, after the check has returned.
    LoopbackServer server([&](const HttpRequest&) { return answer(200, manifest.dump()); });
    auto result = check_for_update(settings_for({"http://127.0.0.1:" + std::to_string(server.port())}), build(),
        request);
    // The recorded requests are copied out before the server goes out of scope.
    if (seen)
        *seen = server.requests();
    return result;
}

// Observed rules: a leading v is stripped from the offered version, and an equal version is never
// offered, even with downgrades allowed. A lower version, including the pre-release 1.0.0-rc.1, is
// offered only when downgrades are allowed. 1.0.0+hotfix counts as newer than 1.0.0, so build
// metadata takes part in the comparison.
TEST(UpdateCheck, ReleaseVersionsAgainstTheCurrentOne)
{
    struct Case {
        const char* manifest_version;
        bool allow_downgrades;
        std::optional<std::string> offered;
    };
    const std::vector<Case> cases {
        {"v1.0.1", false, "1.0.1"},
        {"1.0.0", false, std::nullopt},
        {"0.9.0", false, std::nullopt},
        {"0.9.0", true, "0.9.0"},
        {"1.0.0-rc.1", false, std::nullopt},
        {"1.0.0+hotfix", false, "1.0.0+hotfix"},
        {"1.0.0", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.manifest_version) + (c.allow_downgrades ? " with downgrades" : ""));
        CheckRequest request;
        request.allow_downgrades = c.allow_downgrades;
        auto result = check_against(dynamic_manifest(c.manifest_version), request);
        ASSERT_TRUE(result) << result.error().message;
        ASSERT_EQ(result->has_value(), c.offered.has_value());
        if (c.offered) {
            EXPECT_EQ(to_string((*result)->version), *c.offered);
        }
    }
}

TEST(UpdateCheck, StaticManifestsAreSearchedUnderThisBuildsPlatformKeys)
{
    // Builds a static manifest with one platforms entry per key, each with a URL ending in its
    // key, so the chosen entry can be read from download_url.
    auto platforms = [](std::initializer_list<const char*> keys, const char* version = "1.1.0") {
        json manifest = {{"version", version}, {"platforms", json::object()}};
        for (const char* key : keys)
            manifest["platforms"][key] = {{"url", std::string("https://dl.vesko.invalid/") + key}, {"signature", "c2ln"}};
        return manifest;
    };
    auto plain = check_against(platforms({"linux-x86_64"}));
    ASSERT_TRUE(plain && plain->has_value());
    EXPECT_EQ((*plain)->download_url, "https://dl.vesko.invalid/linux-x86_64");

    // When both keys exist, the key carrying the bundle type (linux-x86_64-appimage) wins over the
    // bare target key.
    auto preferred = check_against(platforms({"linux-x86_64", "linux-x86_64-appimage"}));
    ASSERT_TRUE(preferred && preferred->has_value());
    EXPECT_EQ((*preferred)->download_url, "https://dl.vesko.invalid/linux-x86_64-appimage");

    // Looked up whatever the version: a manifest that does not serve this
    // build is an error even when it offers nothing newer.
    auto deb_only = check_against(platforms({"linux-x86_64-deb"}, "0.1.0"));
    ASSERT_FALSE(deb_only);
    // The error lists the fallback keys in the order they are tried: bundle-specific first, then
    // bare.
    EXPECT_EQ(deb_only.error().message, "None of the fallback platforms `[\"linux-x86_64-appimage\", "
                                        "\"linux-x86_64\"]` were found in the response `platforms` object");

    CheckRequest custom;
    // A custom target replaces the fallback pair with exactly one key and is also substituted into
    // {{target}}.
    custom.target = "linux-arm-special";
    std::vector<HttpRequest> seen;
    auto missing = check_against(platforms({"linux-x86_64"}), custom, &seen);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
        "the platform `linux-arm-special` was not found in the response `platforms` object");
    ASSERT_EQ(seen.size(), 1u);
    // Only the target changes in the path; arch and bundle type still come from the build.
    EXPECT_EQ(seen[0].path, "/api/linux-arm-special/x86_64/1.0.0?kind=appimage");
}

// Defaults: Accept is application/json and User-Agent starts with a fixed updater prefix. Caller
// headers replace Accept rather than adding a second one, and unknown headers are passed through.
TEST(UpdateCheck, TheRequestCarriesThePlaceholdersAcceptAndUserAgent)
{
    std::vector<HttpRequest> seen;
    ASSERT_TRUE(check_against(dynamic_manifest("1.0.1"), {}, &seen));
    ASSERT_EQ(seen.size(), 1u);
    // The placeholder in the query is filled in as well as those in the path.
    EXPECT_EQ(seen[0].path, "/api/linux/x86_64/1.0.0?kind=appimage");
    EXPECT_EQ(seen[0].headers.at("Accept"), "application/json");
    EXPECT_TRUE(seen[0].headers.at("User-Agent").starts_with("vesko-desktop-updater/"));

    CheckRequest request;
    request.headers = {{"Accept", "application/vnd.vesko+json"}, {"X-Channel", "beta"}};
    // seen is overwritten by the second check, so index 0 is that check's request.
    ASSERT_TRUE(check_against(dynamic_manifest("1.0.1"), request, &seen));
    EXPECT_EQ(seen[0].headers.at("Accept"), "application/vnd.vesko+json");
    EXPECT_EQ(seen[0].headers.at("X-Channel"), "beta");
}

TEST(UpdateCheck, TheDescriptionKeepsItsMemberOrderAndTheManifestAsItCame)
{
    // The manifest has a v-prefixed version and an unknown member, zeta, placed between known
    // ones, so the raw copy can be compared byte for byte.
    const std::string manifest_text = R"({"version":"v1.2.0","pub_date":"2024-05-01T10:00:00Z","zeta":1,)"
                                      R"("notes":"Faster","url":"https://dl.vesko.invalid/a","signature":"c2ln"})";
    LoopbackServer server([&](const HttpRequest&) { return answer(200, manifest_text); });
    auto found = check_for_update(settings_for({"http://127.0.0.1:" + std::to_string(server.port())}), build(), {});
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ((*found)->file_to_replace, "/opt/Vesko.AppImage");
    auto description = describe_update(**found);
    ASSERT_TRUE(description);
    // The members are not in alphabetical order, so the description keeps the order in which its
    // fields were added. rawJson is the manifest text exactly as served, including zeta and the v
    // prefix, while version has the prefix stripped. body comes from notes and date from pub_date.
    EXPECT_EQ(description->dump(), R"({"rid":null,"currentVersion":"1.0.0","version":"1.2.0",)"
                                   R"("date":"2024-05-01T10:00:00Z","body":"Faster","rawJson":)"
        + manifest_text + "}");

    // An unparsable pub_date fails the check itself, not only describe_update. The message starts
    // with a fixed prefix followed by the parser's detail.
    auto bad_date = check_against(json {{"version", "1.2.0"}, {"pub_date", "yesterday"}, {"url", "https://x.invalid/"},
        {"signature", "c2ln"}});
    ASSERT_FALSE(bad_date);
    EXPECT_TRUE(bad_date.error().message.starts_with("invalid value for `pub_date`: ")) << bad_date.error().message;
}

TEST(UpdateCheck, ManifestFormsAndTheirMissingFields)
{
    // A platforms object alone, with no top-level url or signature, is a complete manifest.
    auto static_only = check_against(
        {{"version", "1.1.0"}, {"platforms", {{"linux-x86_64", {{"url", "https://x.invalid/a"}, {"signature", "s"}}}}}});
    EXPECT_TRUE(static_only && static_only->has_value());

    // With neither url nor platforms, the error names the missing url field.
    auto neither = check_against({{"version", "1.1.0"}, {"signature", "s"}});
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error().message, "the `url` field was not set on the updater response");

    UpdaterSettings none;
    // With an empty endpoint list the check fails before making any request.
    auto no_endpoints = check_for_update(none, build(), {});
    ASSERT_FALSE(no_endpoints);
    EXPECT_EQ(no_endpoints.error().message, "Updater does not have any endpoints set.");
}

} // namespace
} // namespace vesko::updater
