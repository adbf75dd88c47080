/*
 * show and remove both go through apply, which sets the count and whether it is shown; removing
 * writes count 0 and hides the badge rather than dropping the entry.
 */
#include "notify/LauncherBadge.h"

namespace vesko::notify {

void LauncherBadge::show(const std::string& desktop_id, std::int64_t count)
{
    apply(desktop_id, count, true);
}

void LauncherBadge::remove(const std::string& desktop_id)
{
    apply(desktop_id, 0, false);
}

void LauncherBadge::apply(const std::string& desktop_id, std::int64_t count, bool visible)
{
    if (!m_load_attempted) {
        m_load_attempted = true;
        if (auto loaded = platform::Libunity::load())
            m_unity = std::move(*loaded);
    }
    if (!m_unity || !m_unity->unity_running())
        return;
    // Cached from the first desktop_id seen; later calls with a different id still update this
    // entry.
    if (!m_entry)
        m_entry = m_unity->launcher_entry(desktop_id);
    if (!m_entry)
        return;
    m_unity->set_count(m_entry, count);
    m_unity->set_count_visible(m_entry, visible);
}

} // namespace vesko::notify
