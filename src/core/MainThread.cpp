#include "core/MainThread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace vesko::core {

namespace {

std::atomic<std::thread::id> g_main_thread_id {};

using Task = std::function<void()>;

gboolean on_idle(gpointer data) noexcept
{
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) noexcept
{
    delete static_cast<Task*>(data);
}

void on_worker(gpointer data, gpointer) noexcept
{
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
    g_idle_add_full(G_PRIORITY_DEFAULT, on_idle, new Task(std::move(task)), delete_task);
}

void run_on_worker(std::function<void()> task)
{
    g_thread_pool_push(worker_pool(), new Task(std::move(task)), nullptr);
}

} // namespace vesko::core
