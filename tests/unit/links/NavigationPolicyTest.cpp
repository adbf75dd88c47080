/*
 * Checks the navigation policy. authority_text cuts the authority out of a URL, and
 * decide_navigation allows or refuses a URL by comparing its authority with the service address in
 * use and with a list of hosts. URLs with no authority fall outside the check, and the cases
 * expect Allow for them.
 */
#include "core/Config.h"
#include "links/NavigationPolicy.h"

#include <gtest/gtest.h>

namespace vesko::links {
namespace {

TEST(AuthorityText, KeepsUserInfoAndPortAndStopsAtTheFirstSlashOrSecondScheme)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://app.vesko.ai/dashboard", "app.vesko.ai"},
        {"https://user:pw@app.vesko.ai:8443/x", "user:pw@app.vesko.ai:8443"},
        {"https://app.vesko.ai", "app.vesko.ai"},
        {"https://app.vesko.ai?q=1", "app.vesko.ai?q=1"},
        {"http://a.test/redirect?to=https://b.test/", "a.test"},
        {"http://a.test?to=https://b.test/", "a.test?to=https"},
        {"mailto:someone@app.vesko.ai", ""},
        {"file:///etc/passwd", ""},
        {"vesko://open/x", "open"},
        {"", ""},
    };
    for (const auto& [url, authority] : cases)
        EXPECT_EQ(authority_text(url), authority) << url;
}

TEST(NavigationPolicy, AdmitsTheServiceSignInHostsAndLocalhostAndRefusesLookAlikes)
{
    const std::string service = std::string(core::service_origin());
    const std::string host = std::string(core::service_host());
    const std::string address = service + "/dashboard";
    struct Case {
        std::string url;
        NavigationVerdict verdict;
    };
    const auto allow = NavigationVerdict::Allow;
    const auto refuse = NavigationVerdict::Refuse;
    // The service host admits its subdomains and any scheme, but only its own port. The sign-in
    // hosts match as exact hosts or their subdomains. localhost is admitted on its default port
    // only. A host that merely ends in the same letters, user info before the host, or a different
    // port is refused.
    const Case cases[] = {
        {service + "/inbox", allow},
        {"https://eu." + host + "/inbox", allow},
        {"http://" + host + "/", allow},  // the list carries no scheme
        {"https://accounts.google.com/o/oauth2/auth", allow},
        {"https://login.microsoftonline.com/common", allow},
        {"https://appleid.apple.com/auth", allow},
        {"https://github.com/login", allow},
        {"https://gist.github.com/x", allow},
        {"http://localhost/", allow},
        {"shell://localhost/", allow},
        // Look-alikes: user info, a longer host, a host that only ends in the
        // same letters, another port.
        {"https://" + host + "@evil.test/", refuse},
        {"https://" + host + ".evil.test/", refuse},
        {"https://evil" + host + "/", refuse},
        // A port other than the service's own.
        {"https://" + host + ":" + std::to_string(core::service_port() + 1) + "/", refuse},
        {"http://localhost:3000/", refuse},
        {"https://user@github.com/", refuse},
        {"https://notgithub.com/", refuse},
        {"https://example.invalid/", refuse},
        // No authority, or about: and data: frames.
        {"mailto:someone@example.invalid", allow},
        {"tel:+4912345", allow},
        {"file:///etc/passwd", allow},
        {"about:blank", allow},
        {"data:text/html,<p>x</p>", allow},
        {"javascript:alert(1)", allow},
        // Schemes that are not normalised keep their case until the policy
        // lowers it.
        {"foo://GITHUB.COM/x", allow},
        {"foo://EVIL.TEST/x", refuse},
        {"vesko://open/x", refuse},
        {"vesko://" + host + "/x", allow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide_navigation(c.url, address), c.verdict) << c.url;
}

TEST(NavigationPolicy, AdmitsExactlyTheAuthorityOfTheServiceAddressInUse)
{
    const std::string address = "http://127.0.0.1:5173/dashboard";
    // Host and port of the address in use must match exactly, while the scheme may differ;
    // subdomains of this address are not admitted.
    const std::pair<std::string, NavigationVerdict> cases[] = {
        {"http://127.0.0.1:5173/inbox?x=1", NavigationVerdict::Allow},
        {"https://127.0.0.1:5173/", NavigationVerdict::Allow},
        {"http://127.0.0.1:5174/", NavigationVerdict::Refuse},
        {"http://127.0.0.1/", NavigationVerdict::Refuse},
        {"http://x.127.0.0.1:5173/", NavigationVerdict::Refuse},  // no subdomains for the address
    };
    for (const auto& [url, verdict] : cases)
        EXPECT_EQ(decide_navigation(url, address), verdict) << url;
    // Host comparison ignores case.
    EXPECT_EQ(decide_navigation("http://DEV.TEST:8080/a", "http://dev.test:8080/"), NavigationVerdict::Allow);
    // An address without an authority admits nothing beyond the list.
    EXPECT_EQ(decide_navigation("http://a.test/", "mailto:x"), NavigationVerdict::Refuse);
}

} // namespace
} // namespace vesko::links
