#pragma once

// A whole assembled shell on a loopback workspace whose every page is titled
// with its own path, for the menu, tray and shortcut tests.

#include "core/Application.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace vesko::menu::test {

using namespace vesko::test;

class ShellFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // "http://127.0.0.1:<port>"
    std::string origin() const { return server.url("/").substr(0, server.url("/").size() - 1); }
    // How often the server was asked for `path`.
    size_t requests_for(const std::string& path) const;
    core::Window* main() const { return app->window("main"); }

    TempHome home;
    LoopbackServer server {[](const HttpRequest& request) {
        return HttpResponse {200, "text/html",
            "<!doctype html><title>" + request.path + "</title><body>" + request.path + "</body>", {}};
    }};
    ScopedEnv address {"VESKO_DESKTOP_URL", server.url("/app")};
    std::unique_ptr<core::Application> app;
};

// "Title" or "Title/Entry label [accelerator]" for every entry of a menu bar,
// in order; separators as "Title/-".
std::vector<std::string> describe_menu_bar(GtkWidget* menu_bar);

// The menu bar in a window's slot.
GtkWidget* menu_bar_of(core::Window& window);

// The menu item labelled `label` in submenu `title`.
GtkMenuItem* find_item(GtkWidget* menu_bar, const std::string& title, const std::string& label);

} // namespace vesko::menu::test
