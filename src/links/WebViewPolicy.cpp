#include "links/WebViewPolicy.h"

#include "core/ServiceAddress.h"
#include "links/NavigationPolicy.h"
#include "platform/SystemOpener.h"

#include <webkit2/webkit2.h>

namespace vesko::links {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
    gpointer) noexcept
{
    // New-window requests (window.open, target=_blank) are a different
    // decision: with nobody creating the window, the web view drops them.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    WebKitNavigationAction* action
        = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || decide_navigation(uri, core::usable_service_address()) == NavigationVerdict::Allow)
        return FALSE;
    // Keeps the shell from turning into a general browser: a foreign page,
    // top-level or in a frame, never loads with the shell's bridge around it.
    webkit_policy_decision_ignore(decision);
    platform::open_with_system(uri);
    return TRUE;
}

} // namespace

void install_navigation_policy(core::Application& app)
{
    app.add_webview_hook([](core::Window& window) {
        g_signal_connect(window.web_view(), "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    });
}

} // namespace vesko::links
