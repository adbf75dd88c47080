/*
 * Keeps per-web-view objects under numeric ids in a mutex-guarded map. Each removal moves the
 * object out under the lock and lets it be destroyed after the lock is gone. Once retired, a table
 * refuses new entries. resources_for finds the calling web view's table, and the `resources`
 * service exposes closing an entry by id.
 */
#include "bridge/Resources.h"

#include "bridge/Args.h"
#include "bridge/BridgeState.h"


namespace vesko::bridge {

Result<ResourceId> ResourceTable::add(std::shared_ptr<Resource> resource)
{
    // A unique_lock, so the lock can be dropped before the refused resource is released, keeping
    // its destructor outside the lock.
    std::unique_lock lock(m_mutex);
    if (m_retired) {
        lock.unlock();
        resource.reset();
        return make_error("the web view that would own this resource is gone");
    }
    // Id 0 and ids still held are skipped. After the counter wraps past 4294967295 it yields 0,
    // which is skipped, then 1 if that id is free.
    ResourceId id = m_next++;
    while (id == 0 || m_entries.contains(id))
        id = m_next++;
    m_entries.emplace(id, std::move(resource));
    return id;
}

std::shared_ptr<Resource> ResourceTable::get(ResourceId id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second;
}

bool ResourceTable::close(ResourceId id)
{
    // Holds the removed object until the locked scope has ended, so its destructor runs unlocked.
    std::shared_ptr<Resource> released;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return false;
        released = std::move(it->second);
        m_entries.erase(it);
    }
    return true;
}

void ResourceTable::close_all(bool retire)
{
    // The swap empties the table under the lock; the old entries are destroyed when `released`
    // goes out of scope, after the lock.
    std::map<ResourceId, std::shared_ptr<Resource>> released;
    {
        std::lock_guard lock(m_mutex);
        released.swap(m_entries);
        // Retiring is one-way: a later close_all(false) does not undo it.
        m_retired = m_retired || retire;
    }
}

std::size_t ResourceTable::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::shared_ptr<ResourceTable> resources_for(core::AppHandle app, const core::Invocation& call)
{
    auto bridge = bridge_of(*app);
    auto page = bridge ? bridge->page(call.webview_label) : nullptr;
    // A missing bridge or page gives null, as does a page with no table.
    return page ? page->resources() : nullptr;
}

namespace {

// `resources`: the page's side of its web view's table.
class ResourcesService : public core::Service {
public:
    ResourcesService() : Service("resources") { }

    const core::CommandTable& commands() const override
    {
        static const core::CommandTable table {
            {"close", [](core::AppHandle app, core::Invocation& call) {
                 // The id must be given as an unsigned 32-bit `rid`; otherwise the argument error
                 // is the reply.
                 auto rid = arg<std::uint32_t>(call, "rid");
                 if (!rid)
                     return call.reply.error(rid.error().message);
                 auto table = resources_for(app, call);
                 // A gone web view and an unknown id give the same error.
                 if (!table || !table->close(*rid))
                     return call.reply.error("no resource with the id " + std::to_string(*rid));
                 call.reply.ok();
             }},
        };
        return table;
    }
};

} // namespace

std::unique_ptr<core::Service> make_resources_service()
{
    return std::make_unique<ResourcesService>();
}

} // namespace vesko::bridge
