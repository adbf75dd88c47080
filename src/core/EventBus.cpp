/*
 * Keeps a mutex-guarded list of listeners and delivers each emission on the main thread. listen
 * hands out increasing ids, unlisten removes by name and id together, and remove_owner drops every
 * listener tied to an owner pointer. emit runs delivery at once when called on the main thread,
 * and otherwise posts it there.
 */
#include "core/EventBus.h"

#include "core/MainThread.h"

#include <algorithm>

namespace vesko::core {

std::uint32_t EventBus::listen(std::string name, std::optional<std::string> target, Deliver deliver,
    const void* owner)
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1 and grow by one per listen call, under the lock.
    std::uint32_t id = m_next_id++;
    m_listeners.push_back({id, std::move(name), std::move(target), std::move(deliver), owner});
    return id;
}

void EventBus::unlisten(std::string_view name, std::uint32_t id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [&](const Listener& l) { return l.id == id && l.name == name; });
}

void EventBus::remove_owner(const void* owner)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [&](const Listener& l) { return l.owner == owner; });
}

void EventBus::emit(std::string name, nlohmann::json payload, std::optional<std::string> target)
{
    auto deliver_all = [this, name = std::move(name), payload = std::move(payload), target = std::move(target)] {
        std::vector<std::pair<Deliver, AppEvent>> due;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& l : m_listeners) {
                // An emission aimed at "main" reaches listeners with no target and those targeted
                // "main", but not "other"; an untargeted emission reaches all.
                bool hears = !target || !l.target || *l.target == *target;
                if (l.name == name && hears)
                    due.emplace_back(l.deliver, AppEvent{name, l.id, payload});
            }
        }
        // Outside the lock: a listener may listen or unlisten in turn.
        for (auto& [deliver, event] : due)
            deliver(event);
    };
    if (on_main_thread())
        deliver_all();
    else
        post_to_main(std::move(deliver_all));
}

} // namespace vesko::core
