#include "core/Config.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace vesko::core {
namespace {

TEST(Config, SettingsExistOnlyForDeepLinkAndUpdater)
{
    ConfigRecord config = make_config();
    for (const char* ns : {"notification", "opener", "single-instance", "window-state", "clipboard-manager",
             "global-shortcut", "", "updater2"})
        EXPECT_TRUE(config.settings_for(ns).is_null()) << ns;

    EXPECT_EQ(config.settings_for("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["vesko"]}})"));
    nlohmann::json updater = config.settings_for("updater");
    EXPECT_EQ(updater["active"], true);
    EXPECT_EQ(updater["dialog"], true);
    EXPECT_EQ(updater["endpoints"],
        nlohmann::json::array({std::string(service_origin()) + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"}));
    // Member order is part of the record.
    EXPECT_EQ(config.service_settings["updater"].begin().key(), "active");
}

TEST(Config, PubkeyIsAMinisignPublicKeyFile)
{
    std::string b64 = make_config().settings_for("updater")["pubkey"];
    ASSERT_EQ(b64.size(), 152u);
    std::string decoded(b64.size(), '\0');
    size_t length = 0;
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), b64.c_str(),
                  b64.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
        0);
    decoded.resize(length);
    auto newline = decoded.find('\n');
    std::string comment = decoded.substr(0, newline);
    std::string key = decoded.substr(newline + 1);
    EXPECT_TRUE(comment.starts_with("untrusted comment: minisign public key "));
    EXPECT_EQ(comment.substr(comment.rfind(' ') + 1).size(), 16u);
    EXPECT_EQ(key.size(), 57u);  // 56 Base64 characters and the final newline
    EXPECT_EQ(key.back(), '\n');
}

TEST(Config, OneVersionEverywhere)
{
    ConfigRecord config = make_config();
    EXPECT_EQ(config.version.text, "1.0.0");
    EXPECT_EQ(config.package_info.version.text, "1.0.0");
    EXPECT_EQ((std::tuple {config.version.major, config.version.minor, config.version.patch}), std::tuple(1u, 0u, 0u));
    EXPECT_EQ(config.product_name, "Vesko");
    EXPECT_EQ(config.package_info.description, "The Vesko AI workspace, as a Mac app");
    EXPECT_EQ(config.default_window_icon.rgba.size(), 4096u);
    EXPECT_EQ(config.default_window_icon.width, 32);
}

} // namespace
} // namespace vesko::core
