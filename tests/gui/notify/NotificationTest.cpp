#include "NotifyTestSupport.h"

#include <errno.h>

namespace vesko::notify::testing {
namespace {

class Notifications : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_daemon = new NotificationDaemon(); }
    static void TearDownTestSuite() { delete s_daemon; }
    void SetUp() override
    {
        app();
        s_daemon->clear_calls();
    }

    // Waits for `count` Notify calls and returns them.
    static std::vector<std::string> await_calls(std::size_t count)
    {
        std::vector<std::string> calls;
        EXPECT_TRUE(spin_until([&] { return (calls = s_daemon->notify_calls()).size() >= count; }))
            << "Notify calls: " << calls.size();
        return calls;
    }

    // The arguments of Notify as the server receives them, with their types.
    static std::string notify_args(const std::string& icon, const std::string& summary, const std::string& body,
        const std::string& hints = "@a{sv} {}")
    {
        const std::string executable = program_invocation_short_name;
        return "[<'" + executable + "'>, <uint32 0>, <'" + icon + "'>, <'" + summary + "'>, <'" + body
            + "'>, <@as []>, <" + hints + ">, <-1>]";
    }

    static NotificationDaemon* s_daemon;
};

NotificationDaemon* Notifications::s_daemon = nullptr;

TEST_F(Notifications, TheWorkspaceInMainRaisesThemAndItsOtherWindowsCannot)
{
    const std::string executable = program_invocation_short_name;
    load("main", service_page());
    load("w2", service_page());

    // Refused by the access table before anything runs: nothing is sent.
    EXPECT_EQ(js("w2", "return String(new Notification('From w2', {body: 'x'}))"), "[object Object]");
    EXPECT_EQ(call("w2", "plugin:notification|notify", "{options: {title: 'From w2'}}"),
        (json {{"error", "Command plugin:notification|notify not allowed by ACL"}}));

    EXPECT_EQ(js("main", "new Notification('Hi', {body: 'There'}); return 'made'"), "made");
    EXPECT_EQ(await_calls(1), std::vector<std::string> {notify_args(executable, "Hi", "There")});

    s_daemon->clear_calls();
    // Without a title the summary is the product's name; icon and sound are
    // the page's.
    EXPECT_EQ(call("main", "plugin:notification|notify", "{options: {body: 'b', icon: 'mail-unread', sound: 'bell'}}"),
        (json {{"ok", nullptr}}));
    EXPECT_EQ(await_calls(1),
        std::vector<std::string> {notify_args("mail-unread", "Vesko", "b", "{'sound-name': <'bell'>}")});

    s_daemon->clear_calls();
    // A title alone gives an empty body; options a browser page would pass
    // are let through.
    js("main", "new Notification('Only a title', {tag: 'chat', data: {id: 4}, requireInteraction: true}); return 0");
    EXPECT_EQ(await_calls(1), std::vector<std::string> {notify_args(executable, "Only a title", "")});
    // The page's own options object is copied, not frozen.
    EXPECT_EQ(js("main", "const o = {body: 'b'}; new Notification('t', o); return Object.isFrozen(o)"), false);
    EXPECT_EQ(await_calls(2).size(), 2u);
}

TEST_F(Notifications, PermissionIsGrantedToTheWorkspaceInMainWithoutAsking)
{
    load("main", service_page());
    load("w2", service_page());
    EXPECT_EQ(js("main", R"(
        const start = Date.now();
        while (Notification.permission !== 'granted' && Date.now() - start < 5000)
            await new Promise((r) => setTimeout(r, 10));
        let thrown = null;
        try { Notification.permission = 'denied'; } catch (e) { thrown = e.message; }
        return {permission: Notification.permission, thrown,
            requested: await Notification.requestPermission()};
    )"),
        (json {{"permission", "granted"}, {"thrown", "Readonly property"}, {"requested", "granted"}}));
    EXPECT_EQ(call("main", "plugin:notification|is_permission_granted"), (json {{"ok", true}}));

    // The workspace in another window is refused, so it keeps the default.
    EXPECT_EQ(js("w2", R"(
        await window.__SHELL_INTERNALS__.invoke('set_unread', {count: 0});  // a round trip
        let requested;
        try { requested = await Notification.requestPermission(); } catch (e) { requested = e; }
        return {permission: Notification.permission, requested};
    )"),
        (json {{"permission", "default"}, {"requested", "Command plugin:notification|request_permission not allowed by ACL"}}));
}

TEST_F(Notifications, MalformedOptionsAndUnservedCommandsAreRefused)
{
    load("main", service_page());
    const std::string prefix = "invalid args `options` for command `plugin:notification|notify`: ";
    const std::pair<std::string, std::string> cases[] = {
        {"{}", "command plugin:notification|notify missing required key options"},
        {"{options: 'Hi'}", "invalid type: string \"Hi\", expected a map"},
        {"{options: {title: 5}}", "field `title`: invalid type: integer `5`, expected a string"},
        {"{options: {silent: 'yes'}}", "field `silent`: invalid type: string \"yes\", expected a boolean"},
    };
    for (const auto& [args, reason] : cases)
        EXPECT_EQ(call("main", "plugin:notification|notify", args), (json {{"error", prefix + reason}})) << args;

    for (const char* command : {"show", "batch", "cancel", "check_permissions", "register_listener"}) {
        std::string name = std::string("plugin:notification|") + command;
        EXPECT_EQ(call("main", name), (json {{"error", "Command " + name + " not found"}}));
    }

    // Nothing of the above reached the server; a good call does.
    EXPECT_EQ(call("main", "plugin:notification|notify", "{options: {title: 'after'}}"), (json {{"ok", nullptr}}));
    auto calls = await_calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("<'after'>"), std::string::npos) << calls[0];

    // A NUL in a text neither cuts it short nor loses the notification.
    s_daemon->clear_calls();
    EXPECT_EQ(call("main", "plugin:notification|notify", "{options: {title: 'a\\u0000b'}}"),
        (json {{"ok", nullptr}}));
    calls = await_calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("<'a\uFFFDb'>"), std::string::npos) << calls[0];
}

} // namespace
} // namespace vesko::notify::testing
