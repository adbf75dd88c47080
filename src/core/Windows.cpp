/*
 * Window operations built on the application's window registry. Each new window is created on
 * loadable_service_address, so an invalid VESKO_DESKTOP_URL is reported once for every window
 * opened.
 */
#include "core/Windows.h"

#include "core/Application.h"
#include "core/ServiceAddress.h"

#include <algorithm>

namespace vesko::core {

void show_main_window(AppHandle app)
{
    if (Window* main = app->window(kMainLabel)) {
        main->show();
        // Showing alone leaves a minimised window minimised, so it is also un-minimised before
        // being focused.
        main->unminimize();
        main->focus();
        return;
    }
    (void)app->create_window(kMainLabel, loadable_service_address());
}

void new_window(AppHandle app)
{
    std::vector<std::string> labels;
    for (Window* window : app->windows())
        labels.push_back(window->label());
    (void)app->create_window(next_window_label(labels), loadable_service_address());
}

std::string next_window_label(const std::vector<std::string>& labels_in_use)
{
    // Starts at count + 1: with {"main", "w2"} it tries "w3" first, and with {"w2"} it skips the
    // taken "w2" and returns "w3".
    for (size_t n = labels_in_use.size() + 1;; ++n) {
        std::string label = "w" + std::to_string(n);
        if (std::find(labels_in_use.begin(), labels_in_use.end(), label) == labels_in_use.end())
            return label;
    }
}

void run_script(Window& window, std::string_view script)
{
    // No callback is passed, so nothing learns when the script finishes or fails.
    webkit_web_view_evaluate_javascript(window.web_view(), script.data(), gssize(script.size()), nullptr, nullptr,
        nullptr, nullptr, nullptr);
}

} // namespace vesko::core
