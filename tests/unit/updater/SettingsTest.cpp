/*
 * Checks read_settings, which turns the JSON object for "updater" into an UpdaterSettings holding
 * the endpoints, the public key and three switches. The tests cover the compiled-in entry and each
 * switch's two spellings. They also cover refusing non-https endpoints and the exact message for
 * each wrongly typed key.
 */
#include "updater/Settings.h"

#include "core/Config.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko::updater {
namespace {

using nlohmann::json;

TEST(Settings, ReadsTheCompiledInEntry)
{
    const json entry = core::make_config().settings_for("updater");
    auto settings = read_settings(entry);
    ASSERT_TRUE(settings) << settings.error().message;
    // The compiled-in entry has exactly one endpoint: the service origin followed by a path with
    // the {{target}}, {{arch}} and {{current_version}} placeholders.
    ASSERT_EQ(settings->endpoints.size(), 1u);
    EXPECT_EQ(settings->endpoints[0],
        std::string(core::service_origin()) + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}");
    EXPECT_EQ(settings->pubkey, entry["pubkey"].get<std::string>());
    EXPECT_FALSE(settings->insecure_transport);
    EXPECT_FALSE(settings->accept_invalid_certs);
    EXPECT_FALSE(settings->accept_invalid_hostnames);
}

TEST(Settings, TakesEachSwitchInEitherSpellingAndEitherTrueWins)
{
    // Member pointers let one loop set a single switch through its key and check that only that
    // field came out true.
    const bool UpdaterSettings::*fields[] = {&UpdaterSettings::insecure_transport,
        &UpdaterSettings::accept_invalid_certs, &UpdaterSettings::accept_invalid_hostnames};
    const std::pair<std::string_view, std::string_view> spellings[] = {
        {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"},
        {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"},
        {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"},
    };
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const auto [camel, kebab] = spellings[i];
        // Each spelling turns the switch on by itself, and false in one spelling never cancels
        // true in the other. An empty object leaves the switch off.
        const std::pair<json, bool> cases[] = {
            {json::object(), false},
            {{{camel, true}}, true},
            {{{kebab, true}}, true},
            {{{camel, false}}, false},
            {{{camel, false}, {kebab, true}}, true},
            {{{camel, true}, {kebab, false}}, true},
        };
        for (const auto& [entry, on] : cases) {
            auto settings = read_settings(entry);
            ASSERT_TRUE(settings) << entry.dump() << ": " << settings.error().message;
            // The switch under test equals on, and the other two must stay false whatever the
            // entry holds.
            for (std::size_t j = 0; j < std::size(fields); ++j)
                EXPECT_EQ((*settings).*fields[j], i == j && on) << entry.dump();
        }
    }
}

TEST(Settings, RefusesAnEndpointThatIsNotHttpsUnlessInsecureTransportIsAllowed)
{
    const struct {
        json entry;
        // The scheme check ignores case, so "HTTPS" passes, and any scheme other than https, such
        // as ftp, is refused. A relative endpoint fails in the URI parser, and the parser's own
        // message is passed on inside the error.
        std::string_view error; // empty: accepted
    } cases[] = {
        {{{"endpoints", {"http://127.0.0.1:1/{{target}}"}}}, kInsecureEndpoint},
        {{{"endpoints", {"https://h.invalid/u", "http://h.invalid/u"}}}, kInsecureEndpoint},
        {{{"endpoints", {"ftp://h.invalid/u"}}}, kInsecureEndpoint},
        {{{"endpoints", {"HTTPS://h.invalid/{{target}}?v={{current_version}}"}}}, ""},
        // The parser refuses the raw template ("%{" is no escape); its scheme
        // still decides.
        {{{"endpoints", {"https://h.invalid/%{{target}}"}}}, ""},
        {{{"endpoints", {"http://h.invalid/%{{target}}"}}}, kInsecureEndpoint},
        {{{"endpoints", {"http://127.0.0.1:1/u"}}, {"dangerousInsecureTransportProtocol", true}}, ""},
        {{{"endpoints", {"http://127.0.0.1:1/u"}}, {"dangerous-insecure-transport-protocol", true}}, ""},
        {{{"endpoints", {"http://127.0.0.1:1/u"}}, {"dangerousInsecureTransportProtocol", false}}, kInsecureEndpoint},
        {{{"endpoints", {"{{origin}}/update"}}},
            "invalid updater endpoint `{{origin}}/update`: URI is not absolute, and no base URI was provided"},
    };
    for (const auto& c : cases) {
        auto settings = read_settings(c.entry);
        // On success, an empty view is compared, so "" in a case means the settings were accepted.
        EXPECT_EQ(settings ? std::string_view() : std::string_view(settings.error().message), c.error)
            << c.entry.dump();
    }
}

TEST(Settings, ReadsNoSettingsAsEmptyIgnoresOtherKeysAndRefusesWrongTypes)
{
    // Null, an empty object, an empty endpoint array and unknown keys all give settings with no
    // endpoints and an empty key.
    for (const json& entry : {json(nullptr), json::object(),
             json {{"endpoints", json::array()}, {"windows", 5}, {"active", true}, {"dialog", "yes"}}}) {
        auto settings = read_settings(entry);
        ASSERT_TRUE(settings) << entry.dump();
        EXPECT_TRUE(settings->endpoints.empty());
        EXPECT_TRUE(settings->pubkey.empty());
    }

    // A type error names the key exactly as it was spelled in the entry.
    const std::pair<json, std::string_view> cases[] = {
        {json::array(), "invalid type for the updater settings: expected an object"},
        {{{"endpoints", "https://h.invalid/u"}}, "invalid type for `endpoints`: expected an array of strings"},
        {{{"endpoints", {"https://h.invalid/u", 5}}}, "invalid type for `endpoints`: expected an array of strings"},
        {{{"pubkey", 5}}, "invalid type for `pubkey`: expected a string"},
        {{{"dangerousAcceptInvalidCerts", "true"}},
            "invalid type for `dangerousAcceptInvalidCerts`: expected a boolean"},
        {{{"dangerous-accept-invalid-hostnames", 1}},
            "invalid type for `dangerous-accept-invalid-hostnames`: expected a boolean"},
    };
    for (const auto& [entry, message] : cases) {
        auto settings = read_settings(entry);
        ASSERT_FALSE(settings) << entry.dump();
        EXPECT_EQ(settings.error().message, message) << entry.dump();
    }
}

} // namespace
} // namespace vesko::updater
