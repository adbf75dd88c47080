/*
 * Checks that UpdaterService::init accepts the updater settings compiled into the application
 * configuration. It also checks that init refuses an endpoint list containing a plain-http
 * address, unless the insecure-transport switch is set in either spelling.
 */
#include "core/Application.h"
#include "core/Config.h"
#include "updater/UpdaterService.h"

#include <gtest/gtest.h>

namespace vesko::updater {
namespace {

TEST(UpdaterServiceSettings, TheCompiledInEntryIsAcceptedAndAPlainHttpEndpointOnlyWhenAllowed)
{
    core::Application app(core::make_config());
    const nlohmann::json compiled_in = app.config().settings_for("updater");
    UpdaterService service;
    auto started = service.init(app.handle(), compiled_in);
    EXPECT_TRUE(started) << started.error().message;

    nlohmann::json plain = compiled_in;
    // Only the second endpoint uses plain http, and that alone makes init refuse the whole list.
    plain["endpoints"] = {"https://app.vesko.invalid/update", "http://127.0.0.1:8080/update/{{target}}"};
    auto refused = UpdaterService().init(app.handle(), plain);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The configured updater endpoint must use a secure protocol like `https`.");

    for (const char* spelling : {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"}) {
        nlohmann::json allowed = plain;
        allowed[spelling] = true;
        auto accepted = UpdaterService().init(app.handle(), allowed);
        // A fresh service is used for each spelling, so no state is left over from the refused
        // init.
        EXPECT_TRUE(accepted) << spelling;
    }
}

} // namespace
} // namespace vesko::updater
