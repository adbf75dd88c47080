/*
 * Implements the table's single-record lookup and the restore guard. Hold locks the guard's mutex
 * and records the locking thread; held() reports a running restore without ever blocking.
 */
#include "window_state/WindowRecordTable.h"

namespace vesko::window_state {

std::optional<WindowRecord> WindowRecordTable::find(std::string_view label)
{
    std::lock_guard lock(m_mutex);
    auto it = m_records.find(std::string(label));
    return it == m_records.end() ? std::nullopt : std::optional(it->second);
}

RestoreGuard::Hold::Hold(RestoreGuard& guard) : m_guard(guard)
{
    m_guard.m_mutex.lock();
    m_guard.m_owner = std::this_thread::get_id();
}

RestoreGuard::Hold::~Hold()
{
    m_guard.m_owner = std::thread::id {};
    m_guard.m_mutex.unlock();
}

bool RestoreGuard::held()
{
    // The restoring thread itself counts as holding, so its own handlers return early instead of
    // locking.
    if (m_owner.load() == std::this_thread::get_id())
        return true;
    // try_lock fails while another thread holds the guard; when it succeeds no restore is running,
    // so the mutex is released at once.
    if (!m_mutex.try_lock())
        return true;
    m_mutex.unlock();
    return false;
}

} // namespace vesko::window_state
