/*
 * Checks how the service address is read from its environment variable, and how an origin is cut
 * from an address. resolve_service_address returns the variable's value as it stands, or the
 * default when the variable is unset or not UTF-8. loadable_service_address further replaces any
 * value that is not a usable URL with the default and reports that value once on stderr.
 */
#include "core/Config.h"
#include "core/ServiceAddress.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vesko::core {
namespace {

using test::ScopedEnv;

TEST(ServiceAddress, ResolvesTheVariableAsGivenOnEveryCall)
{
    const std::string fallback = std::string(service_origin()) + "/dashboard";
    struct Case {
        std::optional<std::string> value;
        std::string resolved;
        std::string loadable;
    };
    // In the empty case the two functions differ: resolve keeps "", while loadable falls back. In
    // the non-UTF-8 case both fall back.
    const Case cases[] = {
        {std::nullopt, fallback, fallback},
        {"http://localhost:5173/dashboard?x=1", "http://localhost:5173/dashboard?x=1", "http://localhost:5173/dashboard?x=1"},
        {"", "", fallback},                      // set but empty: kept as given, not loadable
        {"not a url", "not a url", fallback},    // malformed
        {"http:///nohost", "http:///nohost", fallback},
        {std::string("http://bad\xff/"), fallback, fallback},  // not UTF-8
    };
    for (const auto& c : cases) {
        // ScopedEnv sets the variable, or unsets it for nullopt, for one loop pass; this shows the
        // value is read again on every call.
        ScopedEnv env(kServiceAddressVariable, c.value);
        EXPECT_EQ(resolve_service_address(), c.resolved) << c.value.value_or("<unset>");
        EXPECT_EQ(loadable_service_address(), c.loadable) << c.value.value_or("<unset>");
    }
}

TEST(ServiceAddress, MalformedValueIsReportedOnStderr)
{
    ScopedEnv env(kServiceAddressVariable, "not a url");
    testing::internal::CaptureStderr();
    (void)loadable_service_address();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"not a url\""), std::string::npos) << err;
    // A single call writes exactly one line that quotes the bad value.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(ServiceAddress, OriginIsTheAddressUpToItsThirdSlash)
{
    const std::pair<std::string, std::string> cases[] = {
        {"https://app.vesko.ai/dashboard", "https://app.vesko.ai"},
        {"http://127.0.0.1:8080/a/b/c?q=1", "http://127.0.0.1:8080"},
        {"http://localhost:5173", "http://localhost:5173"},
        {"https://host/", "https://host"},
        {"", ""},
        {"nohost", "nohost"},
    };
    for (const auto& [address, origin] : cases)
        EXPECT_EQ(address_origin(address), origin) << address;
    EXPECT_EQ(address_origin(default_service_address()), service_origin());
}

} // namespace
} // namespace vesko::core
