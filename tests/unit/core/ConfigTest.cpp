/*
 * Checks the configuration record that make_config builds: which plugin namespaces carry settings,
 * what the deep-link and updater settings hold, and that version, name, description and icon
 * agree. base64_decode turns the updater's pubkey setting back into a key file, so the minisign
 * test can read its comment line and key line and compare the key id in both.
 */
#include "core/Config.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>

namespace vesko::core {
namespace {

TEST(Config, SettingsExistOnlyForDeepLinkAndUpdater)
{
    ConfigRecord config = make_config();
    // Near misses such as the empty name and "updater2" must also come back null, so a namespace
    // is matched exactly, not by prefix.
    for (const char* ns : {"notification", "opener", "single-instance", "window-state", "clipboard-manager",
             "global-shortcut", "", "updater2"})
        EXPECT_TRUE(config.settings_for(ns).is_null()) << ns;

    EXPECT_EQ(config.settings_for("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["vesko"]}})"));
    nlohmann::json updater = config.settings_for("updater");
    EXPECT_EQ(updater["active"], true);
    EXPECT_EQ(updater["dialog"], true);
    // The endpoint is built from service_origin, so it follows the origin; the {{target}},
    // {{arch}} and {{current_version}} placeholders stay in the text as written.
    EXPECT_EQ(updater["endpoints"],
        nlohmann::json::array({std::string(service_origin()) + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"}));
    // Member order is part of the record.
    EXPECT_EQ(config.service_settings["updater"].begin().key(), "active");
}

std::string base64_decode(const std::string& text)
{
    // Base64 output is always shorter than its input, so a buffer of the input's size is large
    // enough; it is cut to the decoded length afterwards.
    std::string decoded(text.size(), '\0');
    size_t length = 0;
    // On a decoding failure the marker text is returned instead, so the assertions that follow
    // fail and print a readable value.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), text.c_str(), text.size(),
            nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return "<not Base64>";
    decoded.resize(length);
    return decoded;
}

// What the updater relies on: a minisign public key file whose key line is
// "Ed", an 8-byte key id and a 32-byte Ed25519 key, and whose comment names
// the same key id (printed as a little-endian number in upper-case hex).
TEST(Config, PubkeyIsAMinisignPublicKeyFile)
{
    std::string file = base64_decode(make_config().settings_for("updater")["pubkey"]);
    auto newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos) << file;
    std::string comment = file.substr(0, newline);
    std::string key_line = file.substr(newline + 1);
    const std::string prefix = "untrusted comment: minisign public key ";
    ASSERT_TRUE(comment.starts_with(prefix)) << comment;
    // The file must end with a newline after the key line; pop_back drops it before the line is
    // decoded.
    ASSERT_TRUE(key_line.ends_with("\n"));
    key_line.pop_back();

    std::string key = base64_decode(key_line);
    ASSERT_EQ(key.size(), 2u + 8u + 32u) << key_line;
    EXPECT_EQ(key.substr(0, 2), "Ed");
    std::string key_id;
    // Bytes 9 down to 2 are printed in that order, which gives the key id as a little-endian
    // number: if bytes 2..9 were 01 02 … 08, the text would be "0807060504030201".
    for (int i = 9; i >= 2; --i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(key[size_t(i)]));
        key_id += hex;
    }
    EXPECT_EQ(comment.substr(prefix.size()), key_id);
    EXPECT_NE(key.substr(10), std::string(32, '\0'));
}

TEST(Config, OneVersionEverywhere)
{
    ConfigRecord config = make_config();
    EXPECT_EQ(config.version.text, "1.0.0");
    EXPECT_EQ(config.package_info.version.text, "1.0.0");
    // Compared as a tuple so that one assertion covers all three parsed parts.
    EXPECT_EQ((std::tuple {config.version.major, config.version.minor, config.version.patch}), std::tuple(1u, 0u, 0u));
    EXPECT_EQ(config.product_name, "Vesko");
    EXPECT_EQ(config.package_info.description, "The Vesko AI workspace, as a Mac app");
    // 4096 bytes at 4 bytes per RGBA pixel is 1024 pixels, which at a width of 32 makes 32 rows.
    EXPECT_EQ(config.default_window_icon.rgba.size(), 4096u);
    EXPECT_EQ(config.default_window_icon.width, 32);
}

} // namespace
} // namespace vesko::core
