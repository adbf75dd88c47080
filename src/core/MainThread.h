#pragma once

// The two ways work changes threads: GTK and WebKit calls go to the main
// thread, blocking work goes to the worker runtime.

#include <functional>

namespace vesko::core {

// Remembers the calling thread as the GUI thread; called once at start-up.
void mark_main_thread();
bool on_main_thread();

// Runs `task` on the default main context. Safe from any thread.
void post_to_main(std::function<void()> task);

// Runs `task` on a worker thread of the shared pool.
void run_on_worker(std::function<void()> task);

} // namespace vesko::core
