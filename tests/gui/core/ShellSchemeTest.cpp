#include "core/Application.h"
#include "core/ShellScheme.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vesko::core {
namespace {

using namespace test;

std::string dist_page()
{
    std::ifstream in(source_dir() / "dist" / "index.html", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShellScheme, EveryPathServesTheEmbeddedPage)
{
    ASSERT_TRUE(init_gtk());
    TempHome home;
    Application app(make_config());
    ASSERT_TRUE(app.start());
    Window* window = app.create_window("main", "shell://localhost/dashboard").value();
    // Fetches are made only once the first load has finished.
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(window->web_view()); }));
    EXPECT_EQ(window->url(), "shell://localhost/dashboard");

    const std::string expected = dist_page();
    // The size check catches a wrong or empty dist file before the per-path comparisons.
    ASSERT_EQ(expected.size(), 900u);
    for (const char* path : {"/", "/index.html", "/dashboard", "/a/b.css"}) {
        auto body = run_js(window->web_view(),
            "const r = await fetch('" + std::string(path) + "');"
            "return {status: r.status, type: r.headers.get('content-type'), text: await r.text()};");
        ASSERT_TRUE(body) << body.error().message;
        EXPECT_EQ((*body)["status"], 200) << path;
        EXPECT_EQ((*body)["type"], "text/html") << path;
        EXPECT_EQ((*body)["text"], expected) << path;
    }
    auto title = run_js(window->web_view(), "return [document.title, document.scripts.length];");
    // The page's title is Vesko and it runs no scripts.
    EXPECT_EQ(*title, nlohmann::json::parse(R"(["Vesko", 0])"));
}

TEST(ShellScheme, FallbacksEndAtIndexHtml)
{
    ConfigRecord config = make_config();
    auto page = serve_shell_path(config, "");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), 900u);
    // An unknown path yields exactly the same bytes as the empty one.
    EXPECT_EQ(serve_shell_path(config, "/nothing/here").value(), *page);
}

} // namespace
} // namespace vesko::core
