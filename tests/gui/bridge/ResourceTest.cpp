/*
 * Tests the per-web-view resource tables. The "keep" command adds a resource and answers with its
 * rid and tag, and released_resources() lists the tags of released resources. A resource stays
 * alive until it is closed through its own web view, until that web view is destroyed, or until
 * exit cleanup runs. Reloading the page does not release it. The last test works on a table
 * directly, with no window involved.
 */
#include "BridgeTestSupport.h"

#include "bridge/Resources.h"

namespace vesko::bridge::testing {
namespace {

// The tag, not the rid, identifies a resource among those released.
bool released(const json& kept)
{
    return released_resources().contains(kept["tag"].get<std::uint32_t>());
}

TEST(Resources, LiveUntilClosedOrTheirWebViewGoes)
{
    app();
    load("res", page_html(false), kLocalPage);
    load("w2", page_html(false), kLocalPage);
    json first = call("res", "keep")["ok"];
    json second = call("res", "keep")["ok"];
    ASSERT_TRUE(first["rid"].is_number()) << first;
    EXPECT_NE(first["rid"], second["rid"]);

    std::string close_first = "{rid: " + first["rid"].dump() + "}";
    std::string close_second = "{rid: " + second["rid"].dump() + "}";
    // Another web view's table does not hold them.
    EXPECT_EQ(call("w2", "plugin:resources|close", close_second),
        (json {{"error", "no resource with the id " + second["rid"].dump()}}));
    EXPECT_FALSE(released(second));

    EXPECT_EQ(call("res", "plugin:resources|close", close_first), (json {{"ok", nullptr}}));
    EXPECT_TRUE(released(first));
    // A rid cannot be closed twice; the second close finds nothing.
    EXPECT_EQ(call("res", "plugin:resources|close", close_first),
        (json {{"error", "no resource with the id " + first["rid"].dump()}}));

    // Reloading the page keeps them; destroying the web view releases them.
    load("res", page_html(false), kLocalPage);
    EXPECT_FALSE(released(second));
    // Destroying the GTK window destroys the web view, which releases its table.
    gtk_widget_destroy(GTK_WIDGET(window("res").gtk_window()));
    EXPECT_TRUE(released(second));
}

TEST(Resources, ExitCleanUpReleasesEveryTable)
{
    ASSERT_TRUE(init_gtk());
    TempHome home;
    auto* exiting = new core::Application(core::make_config());  // its windows outlive the test
    install(*exiting);
    std::shared_ptr<ResourceTable> table;
    exiting->set_program_commands({{"keep", [&](core::AppHandle app, core::Invocation& call) {
        table = resources_for(app, call);
        // add returns the new id inside a value that converts to false on refusal; here it is
        // dereferenced as the answer.
        call.reply.ok(*table->add(std::make_shared<Resource>()));
    }}});
    ASSERT_TRUE(exiting->start());
    auto window = exiting->create_window("main", "about:blank");
    ASSERT_TRUE(window);
    ASSERT_TRUE(load_page((*window)->web_view(), page_html(false), kLocalPage));
    ASSERT_TRUE(run_js((*window)->web_view(), "return await window.__SHELL_INTERNALS__.invoke('keep')"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 1u);
    exiting->run_exit_cleanup();
    // run_exit_cleanup empties the table the command saw.
    EXPECT_EQ(table->size(), 0u);
}

TEST(Resources, TableRefusesAddsOnceItsWebViewIsGone)
{
    ResourceTable table;
    auto kept = std::make_shared<Resource>();
    std::weak_ptr<Resource> watch = kept;
    ASSERT_TRUE(table.add(kept));
    kept.reset();
    // After close_all(true), as the test name says, the table treats its web view as gone. The
    // resource it held is released because kept no longer owns it.
    table.close_all(true);
    EXPECT_TRUE(watch.expired());

    auto late = std::make_shared<Resource>();
    watch = late;
    // The table is given the only owner, so refusing the add leaves no reference behind.
    EXPECT_FALSE(table.add(std::move(late)));
    EXPECT_TRUE(watch.expired()) << "a refused resource is released at once";
}

} // namespace
} // namespace vesko::bridge::testing
