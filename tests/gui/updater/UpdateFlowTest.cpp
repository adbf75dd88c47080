/*
 * Runs the updater end to end from a page in main. A single Shell, made on first use and kept for
 * the whole program, holds a loopback release server, an application with the bridge and an
 * UpdaterService aimed at that server and at a test key, and a fake installed AppImage. Each test
 * first calls offer to choose the package and signature served next. SetUp rewrites the installed
 * AppImage and reloads the workspace page, and page runs script that already has invoke, channel
 * and finished defined. The tests then check the script's results, the progress events, the
 * AppImage's bytes and mode, and any files left behind.
 */
#include "bridge/Bridge.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/Window.h"
#include "menu/Actions.h"
#include "support/ReleaseSigning.h"
#include "support/TestSupport.h"
#include "updater/UpdaterService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>

namespace vesko::updater {
namespace {

using namespace vesko::test;
using nlohmann::json;

// What the loopback release server offers: a manifest and a package.
struct Release {
    // The manifest announces this version, and the package URL is named after it.
    std::string version = "1.4.0";
    std::string package;
    std::string signature;
};

// One application for the whole program, as the shell assembles it, with the
// updater pointed at a loopback endpoint, a key made for the test and an
// AppImage in a private directory. Pages run in `main` at the service origin,
// the one that holds the updater grants there.
struct Shell {
    // Members are built in declaration order, so home exists before the paths taken from it, and
    // mutex and release exist before server starts answering requests.
    TempHome home;
    std::filesystem::path tmp = home.path() / "tmp";
    std::filesystem::path apps = home.path() / "Applications";
    std::filesystem::path appimage = apps / "Vesko.AppImage";
    SigningKey key;
    std::mutex mutex;
    Release release;
    // serve takes the mutex because offer can change release while a request is being answered.
    LoopbackServer server {[this](const HttpRequest& request) { return serve(request); }};
    core::Application* app = nullptr;

    Shell()
    {
        std::filesystem::create_directories(tmp);
        std::filesystem::create_directories(apps);
        // The updater's temporary directories go here, so a test sees every
        // file an install leaves behind. Both are read once, at start-up.
        g_setenv("TMPDIR", tmp.c_str(), true);
        // This points the updater at the fake file that each test checks after an install.
        g_setenv("APPIMAGE", appimage.c_str(), true);
        EXPECT_TRUE(init_gtk());
        auto config = core::make_config();
        // Marks the application as an AppImage install so that the updater installs by replacing
        // that file.
        config.package_kind = core::PackageKind::AppImage;
        app = new core::Application(std::move(config));  // lives until the process ends
        bridge::install(*app);
        UpdaterSettings settings;
        // The updater fills in the placeholders; serve answers only linux/x86_64/1.0.0, so any
        // other target, arch or current version gets a 404.
        settings.endpoints = {"http://127.0.0.1:" + std::to_string(server.port())
            + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"};
        settings.pubkey = key.public_key();
        // Allows the plain http loopback endpoint and package URL.
        settings.insecure_transport = true;
        app->add_service(std::make_unique<UpdaterService>(settings));
        EXPECT_TRUE(app->start());
    }

    HttpResponse serve(const HttpRequest& request)
    {
        std::lock_guard lock(mutex);
        // The manifest's url points back at this server, e.g. /Vesko-1.4.0.AppImage for the
        // default version.
        if (request.path == "/api/desktop/update/linux/x86_64/1.0.0")
            return {200, "application/json",
                json {{"version", release.version}, {"notes", "Quicker search"},
                    {"url", "http://127.0.0.1:" + std::to_string(server.port()) + "/Vesko-" + release.version + ".AppImage"},
                    {"signature", release.signature}}
                    .dump(),
                {}};
        if (request.path == "/Vesko-" + release.version + ".AppImage")
            return {200, "application/octet-stream", release.package, {}};
        // Any other path gets an empty 404.
        return {404, "text/plain", "", {}};
    }

    void offer(std::string package, std::string signature)
    {
        std::lock_guard lock(mutex);
        release.package = std::move(package);
        release.signature = std::move(signature);
    }
};

Shell& shell()
{
    // Allocated once and never deleted, so the application and server outlive every test.
    static Shell* instance = new Shell;
    return *instance;
}

class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Shell& s = shell();
        // Each test starts from the 1.0.0 file with mode 0751, so an earlier install does not
        // carry over and a test can check that an install keeps the mode.
        std::ofstream(s.appimage, std::ios::binary | std::ios::trunc) << "the AppImage of 1.0.0";
        std::filesystem::permissions(s.appimage, std::filesystem::perms(0751));
        WebKitWebView* view = window_in(*s.app, "main").web_view();
        const std::string workspace = std::string(core::service_origin()) + "/dashboard";
        ASSERT_TRUE(load_html(view, "<!doctype html><title>workspace</title>", workspace));
        // The window's first load (about:blank) may be the one that ended.
        ASSERT_TRUE(spin_until([&] {
            const char* uri = webkit_web_view_get_uri(view);
            return !webkit_web_view_is_loading(view) && uri && workspace == uri;
        }));
    }

    // Runs `body` in the workspace page with `invoke(cmd, args)` answering
    // {ok} or {error}, and `events` collecting a channel's messages under
    // `channel`.
    json page(const std::string& body)
    {
        // The prelude and body run as one script with a 30 s limit. channel names a callback id
        // with the __CHANNEL__: prefix, which is how onEvent gets the channel's messages into
        // events. finished polls up to 500 times at 10 ms, about 5 s, for a Finished event.
        auto result = run_js(window_in(*shell().app, "main").web_view(), R"(
            const internals = window.__SHELL_INTERNALS__;
            const invoke = async (cmd, args) => {
                try { return {ok: await internals.invoke(cmd, args)}; } catch (e) { return {error: e}; }
            };
            const events = [];
            const channel = '__CHANNEL__:' + internals.transformCallback(({message}) => events.push(message));
            const finished = async () => {
                for (let i = 0; i < 500 && !events.some((e) => e.event === 'Finished'); i++)
                    await new Promise((r) => setTimeout(r, 10));
                return events;
            };
        )" + body, 30s);
        if (!result)
            return json {{"js_error", result.error().message}};
        return *result;
    }

    static std::string appimage_text() { return read_file(shell().appimage); }
    static unsigned appimage_mode()
    {
        struct stat st {};
        ::stat(shell().appimage.c_str(), &st);
        // This keeps the permission bits together with setuid, setgid and sticky, and drops the
        // file type.
        return st.st_mode & 07777;
    }
    // Lists every entry in tmp and Applications; in the cache directory it lists only names
    // starting with "vesko", since the web view keeps its own caches there as well.
    static std::vector<std::string> leftovers()
    {
        std::vector<std::string> names;
        // The cache directory also holds the web view's caches.
        for (const auto& dir : {shell().tmp, shell().apps, shell().home.path() / "cache"})
            for (const auto& entry : std::filesystem::directory_iterator(dir))
                if (dir != shell().home.path() / "cache" || entry.path().filename().string().starts_with("vesko"))
                    names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(UpdateFlow, CheckForUpdatesLetsTheWorkspaceFindVerifyAndInstallASignedAppImage)
{
    const std::string package(300000, 'N');
    // The signature covers exactly the bytes that are served.
    shell().offer(package, shell().key.sign_bytes(package));

    // The workspace answers the menu's announcement by running the update.
    ASSERT_EQ(page(R"(
        window.__flow = null;
        const handler = internals.transformCallback(async (announcement) => {
            const update = await invoke('plugin:updater|check', {});
            const keys = Object.keys(update.ok || {});
            const installed = await invoke('plugin:updater|download_and_install',
                                           {rid: update.ok.rid, onEvent: channel});
            window.__flow = {payload: announcement.payload, update, keys, installed, events: await finished()};
        });
        await internals.invoke('plugin:event|listen', {event: 'vesko://check-updates', target: null, handler});
        return true;
    )"), json(true));
    menu::dispatch(shell().app->handle(), "check-updates");
    auto* view = window_in(*shell().app, "main").web_view();
    ASSERT_TRUE(spin_until([&] { return run_js(view, "return window.__flow !== null") == json(true); }, 30s));
    json got = *run_js(view, "return window.__flow");

    // The announcement carries no payload.
    EXPECT_EQ(got["payload"], nullptr);
    ASSERT_TRUE(got.contains("update")) << got.dump();
    EXPECT_EQ(got["keys"], (json {"rid", "currentVersion", "version", "date", "body", "rawJson"}));
    EXPECT_EQ(got["update"]["ok"]["currentVersion"], "1.0.0");
    EXPECT_EQ(got["update"]["ok"]["version"], "1.4.0");
    EXPECT_EQ(got["update"]["ok"]["body"], "Quicker search");
    EXPECT_EQ(got["installed"], (json {{"ok", nullptr}}));

    // Started once with the length, a Progress per chunk adding up to it,
    // Finished last.
    const json& events = got["events"];
    ASSERT_GE(events.size(), 3u) << events.dump();
    // Started carries the full length (300000 here); every event between the first and the last
    // must be a Progress, and their chunkLength values must add up to that length.
    EXPECT_EQ(events.front(), (json {{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
    EXPECT_EQ(events.back(), (json {{"event", "Finished"}}));
    std::size_t received = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], "Progress");
        received += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, package.size());

    EXPECT_EQ(appimage_text(), package);
    EXPECT_EQ(appimage_mode(), 0751u);
    // Only the AppImage remains, so the install left no downloads or temporary files in the three
    // directories.
    EXPECT_EQ(leftovers(), std::vector<std::string> {"Vesko.AppImage"});
}

TEST_F(UpdateFlow, DownloadThenInstallUsesTheVerifiedBytesOnce)
{
    const std::string package = "the AppImage of 1.4.0, downloaded first";
    // A Legacy-mode signature is accepted as well.
    shell().offer(package, shell().key.sign_bytes(package, SigningKey::Mode::Legacy));

    json got = page(R"(
        const update = await invoke('plugin:updater|check', {});
        const bytes = await invoke('plugin:updater|download', {rid: update.ok.rid, onEvent: channel});
        const first = await invoke('plugin:updater|install', {updateRid: update.ok.rid, bytesRid: bytes.ok,
                                                               restartAfterInstall: true});
        const second = await invoke('plugin:updater|install', {updateRid: update.ok.rid, bytesRid: bytes.ok});
        const closed = await invoke('plugin:resources|close', {rid: update.ok.rid});
        const after = await invoke('plugin:updater|download', {rid: update.ok.rid, onEvent: channel});
        return {bytes, first, second, closed, after};
    )");
    ASSERT_TRUE(got["bytes"].contains("ok")) << got.dump();
    EXPECT_EQ(got["first"], (json {{"ok", nullptr}}));
    // The first install uses up the bytes resource, so installing again with the same rid is
    // refused.
    EXPECT_EQ(got["second"]["error"], "The resource id " + got["bytes"]["ok"].dump() + " is invalid.");
    EXPECT_EQ(got["closed"], (json {{"ok", nullptr}}));
    // After the update resource is closed, its rid no longer works for download.
    EXPECT_TRUE(got["after"]["error"].get<std::string>().ends_with(" is invalid.")) << got.dump();
    EXPECT_EQ(appimage_text(), package);
}

TEST_F(UpdateFlow, ATamperedReleaseIsRefusedAndTheInstalledAppImageStays)
{
    std::string package = "the AppImage of 1.4.0, signed";
    const std::string signature = shell().key.sign_bytes(package);
    package[4] ^= 0x01;
    shell().offer(package, signature);

    json got = page(R"(
        const update = await invoke('plugin:updater|check', {});
        const installed = await invoke('plugin:updater|download_and_install', {rid: update.ok.rid, onEvent: channel});
        return {installed, events: await finished()};
    )");
    // Finished is still reported because the download itself completed, and the installed file
    // keeps its 1.0.0 content and its mode.
    EXPECT_EQ(got["installed"], (json {{"error", "The signature verification failed"}})) << got.dump();
    EXPECT_EQ(got["events"].back(), (json {{"event", "Finished"}}));
    EXPECT_EQ(appimage_text(), "the AppImage of 1.0.0");
    EXPECT_EQ(appimage_mode(), 0751u);
    EXPECT_EQ(leftovers(), std::vector<std::string> {"Vesko.AppImage"});
}

TEST_F(UpdateFlow, BadArgumentsFailBeforeAnyRequest)
{
    // The request count taken here must still be the same at the end, which shows that none of the
    // calls below reached the server.
    const std::size_t before = shell().server.requests().size();
    json got = page(R"(
        return [
            await invoke('plugin:updater|check', {headers: [['X Bad', 'v']]}),
            await invoke('plugin:updater|check', {headers: [['X-Ok', 'line\r\nInjected: 1']]}),
            await invoke('plugin:updater|check', {proxy: 'not a url'}),
            await invoke('plugin:updater|check', {headers: 'X-Ok: 1'}),
            await invoke('plugin:updater|download', {rid: 4242, onEvent: channel}),
        ];
    )");
    ASSERT_TRUE(got.is_array()) << got.dump();
    // In order: a header name with a space, a header value containing CR LF, a proxy that is not a
    // URL, headers given as a string instead of pairs, and a resource id that was never issued.
    EXPECT_EQ(got[0], (json {{"error", "invalid HTTP header name"}}));
    EXPECT_EQ(got[1], (json {{"error", "failed to parse header value"}}));
    EXPECT_TRUE(got[2].contains("error")) << got.dump();
    EXPECT_TRUE(got[3]["error"].get<std::string>().starts_with("invalid args `headers` for command")) << got.dump();
    EXPECT_EQ(got[4], (json {{"error", "The resource id 4242 is invalid."}}));
    EXPECT_EQ(shell().server.requests().size(), before);
}

} // namespace
} // namespace vesko::updater
