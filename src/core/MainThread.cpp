#include "core/MainThread.h"

#include <glib.h>

#include <atomic>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vesko::core {

namespace {

// GLib's pool queue and main context hand a task over under GLib's own
// futex locks, which ThreadSanitizer does not see (GLib is not built with
// it): without these marks it reports the task's contents, written by the
// poster and read by the runner, as a race. They cost nothing elsewhere.
void hand_over(void* task)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(task);
#else
    (void)task;
#endif
}

void take_over(void* task)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(task);
#else
    (void)task;
#endif
}

std::atomic<std::thread::id> g_main_thread_id {};

using Task = std::function<void()>;

gboolean on_idle(gpointer data) noexcept
{
    take_over(data);
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) noexcept
{
    // Also when the source goes without having run.
    take_over(data);
    delete static_cast<Task*>(data);
}

void on_worker(gpointer data, gpointer) noexcept
{
    take_over(data);
    auto* task = static_cast<Task*>(data);
    (*task)();
    delete task;
}

GThreadPool* worker_pool()
{
    static GThreadPool* pool = g_thread_pool_new(on_worker, nullptr, 4, FALSE, nullptr);
    return pool;
}

} // namespace

void mark_main_thread()
{
    g_main_thread_id = std::this_thread::get_id();
}

bool on_main_thread()
{
    return g_main_thread_id.load() == std::this_thread::get_id();
}

void post_to_main(std::function<void()> task)
{
    auto* handed = new Task(std::move(task));
    hand_over(handed);
    g_idle_add_full(G_PRIORITY_DEFAULT, on_idle, handed, delete_task);
}

void run_on_worker(std::function<void()> task)
{
    auto* handed = new Task(std::move(task));
    hand_over(handed);
    g_thread_pool_push(worker_pool(), handed, nullptr);
}

} // namespace vesko::core
