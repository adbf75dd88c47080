#pragma once

// The resource table: objects that commands leave with a web view (a pending
// update, say) under a numeric id the page names later. Every web view has
// one; entries live until the page closes them ("plugin:resources|close"),
// the web view is destroyed or the application exits.

#include "core/AppHandle.h"
#include "core/Command.h"
#include "core/Result.h"
#include "core/Service.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace vesko::bridge {

// Base of everything kept in a table; its destructor releases the object.
class Resource {
public:
    virtual ~Resource() = default;
};

using ResourceId = std::uint32_t;

// Safe from any thread. Objects are destroyed outside the table's lock, so a
// destructor may use the table itself.
class ResourceTable {
public:
    // Fails once the web view is gone; the object is then released at once.
    [[nodiscard]] Result<ResourceId> add(std::shared_ptr<Resource> resource);
    std::shared_ptr<Resource> get(ResourceId id) const;
    template <class T>
    std::shared_ptr<T> get_as(ResourceId id) const
    {
        return std::dynamic_pointer_cast<T>(get(id));
    }
    // False when no entry has that id.
    bool close(ResourceId id);
    // Releases every entry; with `retire`, later adds fail (the web view went).
    void close_all(bool retire = false);
    std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::map<ResourceId, std::shared_ptr<Resource>> m_entries;
    ResourceId m_next = 1;
    bool m_retired = false;
};

// The table of the web view that made `call`, or null when that web view is
// gone. Call it from the command's handler (main thread); the table itself may
// then be used from any thread.
std::shared_ptr<ResourceTable> resources_for(core::AppHandle app, const core::Invocation& call);

std::unique_ptr<core::Service> make_resources_service();

} // namespace vesko::bridge
