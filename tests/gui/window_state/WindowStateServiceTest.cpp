#include "window_state/WindowStateService.h"

#include "core/Application.h"
#include "core/MainThread.h"
#include "support/TestSupport.h"
#include "unit/window_state/RecordPrinting.h"
#include "window_state/StateFile.h"

#include <gtest/gtest.h>

namespace vesko::window_state {
namespace {

using namespace test;
namespace fs = std::filesystem;

// One openbox for the whole run, started before GTK looks at the display. It
// gives moves, maximising and minimising their real asynchronous answers.
testing::Environment* const window_manager = testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);

// Real windows of a real application that has only the window-state service.
class WindowStateWindows : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(init_gtk()) << "needs a display"; }

    void TearDown() override
    {
        if (!app)
            return;
        for (core::Window* window : app->windows())
            gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
        EXPECT_TRUE(app->windows().empty());
    }

    fs::path state_file() const { return home.config_dir() / "ai.vesko.desktop" / ".window-state.json"; }

    void seed(const RecordMap& records) { ASSERT_TRUE(write_state_file(state_file(), serialize_state(records))); }

    void start()
    {
        app = std::make_unique<core::Application>(core::make_config());
        auto owned = std::make_unique<WindowStateService>();
        service = owned.get();
        app->add_service(std::move(owned));
        ASSERT_TRUE(app->start());
    }

    // Opens a window and waits until the window manager has mapped it and any
    // restore has settled.
    core::Window& open(const std::string& label)
    {
        auto created = app->create_window(label, "about:blank");
        if (!created)
            throw std::runtime_error(created.error().message);
        core::Window& window = **created;
        EXPECT_TRUE(spin_until([&] {
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
            return gdk && !(gdk_window_get_state(gdk) & GDK_WINDOW_STATE_WITHDRAWN) && !service->settling(label);
        })) << label << " never settled";
        return window;
    }

    WindowRecord record(const std::string& label) { return service->store()->table.find(label).value(); }

    // Waits until the record of `label` satisfies `done`.
    bool record_becomes(const std::string& label, const std::function<bool(const WindowRecord&)>& done)
    {
        return spin_until([&] {
            auto found = service->store()->table.find(label);
            return found && done(*found);
        });
    }

    TempHome home;
    std::unique_ptr<core::Application> app;
    WindowStateService* service = nullptr;
};

TEST_F(WindowStateWindows, SavedSizeAndPositionAreRestoredWithoutBeingTakenForMoves)
{
    const WindowRecord saved {900, 700, 200, 150, 11, 12};
    seed({{"main", saved}});
    start();
    core::Window& main = open("main");

    EXPECT_EQ(main.outer_position().value(), (core::Position {200, 150}));
    EXPECT_EQ(main.inner_size().value(), (core::Size {900, 700}));
    EXPECT_TRUE(main.is_visible());
    // The configure events that the restore caused arrived after it returned;
    // none of them may pass for a move of the user's (prev_x would change).
    EXPECT_EQ(record("main"), saved);

    // Once settled, a move is recorded again.
    main.set_outer_position({260, 170});
    ASSERT_TRUE(record_becomes("main", [](const WindowRecord& r) { return r.x == 260; }));
    EXPECT_EQ(record("main"), (WindowRecord {900, 700, 260, 170, 200, 150}));
}

TEST_F(WindowStateWindows, APositionOffEveryMonitorIsLeftToTheWindowManager)
{
    seed({{"main", {900, 700, 5000, 150}}});
    start();
    core::Window& main = open("main");
    EXPECT_LT(main.outer_position()->x, 1600);
    EXPECT_EQ(main.inner_size().value(), (core::Size {900, 700}));
}

TEST_F(WindowStateWindows, AMaximisedRecordReopensMaximisedAndUnmaximisesToItsPlaceAndSize)
{
    const WindowRecord saved {900, 700, 0, 0, 300, 200, true};
    seed({{"main", saved}});
    start();
    core::Window& main = open("main");
    ASSERT_TRUE(spin_until([&] { return main.is_maximized(); }));
    EXPECT_EQ(record("main"), saved) << "the move to the maximised place was the restore's own";

    // Saved again while maximised: the normal geometry stays as it was.
    ASSERT_TRUE(service->save_all(app->handle(), kAllFlags));
    EXPECT_EQ(load_state_file(state_file()), (RecordMap {{"main", saved}}));

    main.unmaximize();
    ASSERT_TRUE(spin_until([&] { return !main.is_maximized() && main.inner_size()->width == 900; }));
    ASSERT_TRUE(record_becomes("main", [](const WindowRecord& r) { return r.x == 300; }));
    EXPECT_EQ(main.outer_position().value(), (core::Position {300, 200}));
    EXPECT_EQ(main.inner_size().value(), (core::Size {900, 700}));
    EXPECT_EQ(record("main").y, 200);
}

TEST_F(WindowStateWindows, TwoMovesRecordTheFirstAsPrevAndTheSecondAsCurrent)
{
    start();
    core::Window& main = open("main");
    // No saved state: the record was taken from the window itself.
    EXPECT_EQ(record("main").width, 1280u);
    EXPECT_EQ(record("main").height, 860u);

    main.set_outer_position({120, 90});
    ASSERT_TRUE(record_becomes("main", [](const WindowRecord& r) { return r.x == 120 && r.y == 90; }));
    main.set_outer_position({340, 210});
    ASSERT_TRUE(record_becomes("main", [](const WindowRecord& r) { return r.x == 340 && r.y == 210; }));
    EXPECT_EQ(record("main").prev_x, 120);
    EXPECT_EQ(record("main").prev_y, 90);

    main.set_inner_size({1000, 720});
    ASSERT_TRUE(record_becomes("main", [](const WindowRecord& r) { return r.width == 1000 && r.height == 720; }));

    // A maximised size is not the size to return to.
    main.maximize();
    // The maximised size has been reported (and so dispatched) once the
    // window shows it.
    ASSERT_TRUE(spin_until([&] { return main.is_maximized() && main.inner_size()->width > 1000; }));
    EXPECT_EQ(record("main").width, 1000u);
    EXPECT_EQ(record("main").height, 720u);
}

TEST_F(WindowStateWindows, AWindowClosedWhileMinimisedKeepsItsEarlierGeometry)
{
    start();
    core::Window& main = open("main");
    main.set_outer_position({250, 180});
    main.set_inner_size({1000, 700});
    ASSERT_TRUE(record_becomes("main", [](const WindowRecord& r) { return r.x == 250 && r.width == 1000; }));

    main.minimize();
    ASSERT_TRUE(spin_until([&] { return main.is_minimized(); }));
    // openbox moves a minimised window when asked; the capture at close must
    // not take that place for the window's own. The fields that are not
    // geometry are still taken.
    main.set_outer_position({600, 400});
    ASSERT_TRUE(spin_until([&] { return main.outer_position()->x == 600; }));
    {
        auto records = service->store()->table.lock();
        WindowRecord& r = records->at("main");
        r.decorated = false;
        r.visible = false;
        r.fullscreen = true;
        r.maximized = true;
    }
    main.close();
    ASSERT_TRUE(spin_until([&] { return app->window("main") == nullptr; }));
    const WindowRecord closed = record("main");
    EXPECT_EQ(closed.x, 250);
    EXPECT_EQ(closed.y, 180);
    EXPECT_EQ(closed.width, 1000u);
    EXPECT_EQ(closed.height, 700u);
    EXPECT_TRUE(closed.decorated);
    EXPECT_TRUE(closed.visible);
    EXPECT_FALSE(closed.fullscreen);
    EXPECT_FALSE(closed.maximized);

    // The record outlives the window: a new window of the same label opens
    // where the old one was.
    core::Window& again = open("main");
    EXPECT_EQ(again.outer_position().value(), (core::Position {250, 180}));
    EXPECT_EQ(again.inner_size().value(), (core::Size {1000, 700}));
}

// A command call as the bridge makes it, answered through its reply.
struct Call {
    core::Invocation invocation;
    std::optional<Result<core::Payload>> answer;

    Call(std::string command, core::Json args)
    {
        invocation.command = "plugin:window-state|" + command;
        invocation.payload = std::move(args);
        invocation.window_label = "main";
        invocation.reply = core::Reply([this](Result<core::Payload> result) { answer = std::move(result); });
    }
};

class WindowStateCommands : public WindowStateWindows {
protected:
    // Runs the command on this thread, or on a worker, and waits for its answer.
    Result<core::Payload> call(const std::string& command, core::Json args, bool from_worker = false)
    {
        auto made = std::make_shared<Call>(command, std::move(args));
        const core::Command* found = core::find_command(service->commands(), command);
        EXPECT_NE(found, nullptr) << command;
        if (!found)
            return make_error("no such command");
        auto run = [this, made, handler = found->handler] { handler(app->handle(), made->invocation); };
        if (from_worker)
            core::run_on_worker(run);
        else
            run();
        EXPECT_TRUE(spin_until([&] { return made->invocation.reply.sent(); })) << command;
        // The sink runs as the reply is sent; a worker's answer may still be
        // on its way into `answer`.
        EXPECT_TRUE(spin_until([&] { return made->answer.has_value(); }));
        return made->answer.value_or(make_error("no answer"));
    }

    static std::string error_of(const Result<core::Payload>& result)
    {
        return result ? "(success)" : result.error().message;
    }
};

TEST_F(WindowStateCommands, CheckTheirArgumentsWithTheExactMessages)
{
    start();
    open("main");
    struct Case {
        const char* command;
        core::Json args;
        std::string error;
    };
    const Case cases[] = {
        {"save_window_state", {{"flags", 64}}, "Invalid state flags bits: 64"},
        {"save_window_state", {{"flags", 4294967295u}}, "Invalid state flags bits: 4294967295"},
        {"save_window_state", {{"flags", -1}},
            "invalid args `flags` for command `plugin:window-state|save_window_state`: invalid value: integer `-1`, "
            "expected u32"},
        {"restore_state", {{"label", "main"}, {"flags", 64}}, "Invalid state flags bits: 64"},
        {"restore_state", {{"label", "x"}}, "Couldn't find window with label: x"},
        {"restore_state", {{"label", "x"}, {"flags", 63}}, "Couldn't find window with label: x"},
        {"restore_state", core::Json::object(),
            "invalid args `label` for command `plugin:window-state|restore_state`: command "
            "plugin:window-state|restore_state missing required key label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        EXPECT_EQ(error_of(call(c.command, c.args)), c.error);
    }
    EXPECT_FALSE(fs::exists(state_file())) << "a refused save writes nothing";

    auto name = call("filename", core::Json::object());
    ASSERT_TRUE(name);
    EXPECT_EQ(std::get<core::Json>(*name), ".window-state.json");
}

TEST_F(WindowStateCommands, SaveAndRestoreWorkFromTheMainThreadAndFromAWorker)
{
    seed({{"gone", {640, 480, 10, 20, 1, 2}}});
    start();
    core::Window& main = open("main");

    ASSERT_TRUE(call("save_window_state", {{"flags", 63}}));
    RecordMap saved = load_state_file(state_file());
    ASSERT_EQ(saved.size(), 2u) << "the record of a window not open now is carried forward";
    EXPECT_EQ(saved.at("gone"), (WindowRecord {640, 480, 10, 20, 1, 2}));
    EXPECT_EQ(saved.at("main").width, 1280u);

    // Off the main thread the command hands its work to the main thread,
    // which must be free to take the table's lock meanwhile.
    main.set_outer_position({330, 220});
    ASSERT_TRUE(record_becomes("main", [](const WindowRecord& r) { return r.x == 330; }));
    ASSERT_TRUE(call("save_window_state", core::Json::object(), true));
    EXPECT_EQ(load_state_file(state_file()).at("main").x, 330);

    // Restore puts the window back where its record says.
    main.set_outer_position({500, 300});
    ASSERT_TRUE(record_becomes("main", [](const WindowRecord& r) { return r.x == 500; }));
    WindowRecord wanted = record("main");
    wanted.x = 330;
    wanted.y = 220;
    wanted.prev_x = 7;
    wanted.prev_y = 8;
    service->store()->table.lock()->at("main") = wanted;
    ASSERT_TRUE(call("restore_state", {{"label", "main"}}, true));
    ASSERT_TRUE(spin_until([&] { return main.outer_position()->x == 330 && !service->settling("main"); }));
    EXPECT_EQ(main.outer_position().value(), (core::Position {330, 220}));
    EXPECT_EQ(record("main"), wanted) << "the restore's own move is not recorded";
}

} // namespace
} // namespace vesko::window_state
