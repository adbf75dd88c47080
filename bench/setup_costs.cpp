// What each part of start-up costs before the workspace's first request: the
// set-up step's pieces (menu bar, tray icon, global shortcuts, deep-link
// subscription, the main window) timed inside the assembled shell, and the
// rest of start-up (toolkit, web context, the eight services' init hooks,
// among them the single-instance bus name). Each figure is the median over
// fresh processes, beside a floor from the same run: initialising GTK and
// making one bare window with a web view and starting its load.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- ./bench/bench_setup_costs [runs]

#include "app/Assembly.h"
#include "core/ServiceAddress.h"
#include "core/Windows.h"
#include "links/DeepLink.h"
#include "menu/GlobalShortcuts.h"
#include "menu/MenuBar.h"
#include "menu/Tray.h"
#include "menu/ZoomIndex.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vesko;
using Clock = std::chrono::steady_clock;

const char* const kColumns[] = {"menu bar", "tray icon", "global shortcuts", "deep-link subscription",
    "main window", "rest of start-up", "floor: bare window"};

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One run of the shell's start-up, printed as "name=ms" lines.
int run_shell_once()
{
    test::TempHome home;
    test::ScopedEnv address(core::kServiceAddressVariable, "about:blank");
    auto app = app::assemble({"bench"});
    std::map<std::string, double> costs;
    app->set_setup([&](core::Application& app) -> Result<void> {
        auto time = [&](const char* name, auto&& step) {
            auto start = Clock::now();
            step();
            costs[name] = ms_since(start);
        };
        app.manage(std::make_shared<menu::ZoomIndex>());
        time("menu bar", [&] { menu::install_application_menu(app); });
        Result<void> tray;
        time("tray icon", [&] { tray = menu::build_tray_icon(app); });
        if (!tray)
            return tray;
        time("global shortcuts", [&] { menu::register_global_shortcuts(app); });
        time("deep-link subscription", [&] { links::subscribe_deep_links(app.handle()); });
        time("main window", [&] { core::show_main_window(app.handle()); });
        return {};
    });
    auto start = Clock::now();
    if (!app->start())
        return 1;
    double total = ms_since(start);
    double setup = 0;
    for (const auto& [name, ms] : costs)
        setup += ms;
    costs["rest of start-up"] = total - setup;
    for (const auto& [name, ms] : costs)
        std::printf("%s=%f\n", name.c_str(), ms);
    std::fflush(stdout);
    std::_Exit(0);  // the measurement is taken; skip the exit sequence
}

int run_floor_once()
{
    auto start = Clock::now();
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_new();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
    gtk_widget_show_all(window);
    std::printf("floor: bare window=%f\n", ms_since(start));
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--shell-once") == 0)
        return run_shell_once();
    if (argc > 1 && std::strcmp(argv[1], "--floor-once") == 0)
        return run_floor_once();

    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    std::map<std::string, std::vector<double>> samples;
    for (int i = 0; i < runs + 1; ++i) {
        for (const char* mode : {"--shell-once", "--floor-once"}) {
            test::Process child({argv[0], mode});
            auto result = child.wait();
            if (i == 0)
                continue;  // warms the caches
            std::istringstream lines(result.stdout_text);
            for (std::string line; std::getline(lines, line);) {
                auto eq = line.find('=');
                if (eq != std::string::npos)
                    samples[line.substr(0, eq)].push_back(std::stod(line.substr(eq + 1)));
            }
        }
    }
    std::printf("medians of %d runs, ms\n", runs);
    for (const char* column : kColumns) {
        auto& values = samples[column];
        if (values.empty())
            continue;
        std::sort(values.begin(), values.end());
        std::printf("  %-24s %8.2f\n", column, values[values.size() / 2]);
    }
    return 0;
}
