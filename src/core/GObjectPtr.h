/*
 * A move-only owner of exactly one GObject reference. adopt keeps a reference the caller passes
 * in; ref takes a new one. The destructor, reset and move assignment release the held reference,
 * so each wrapper gives back what it owns once.
 */
#pragma once

#include <glib-object.h>

#include <utility>

namespace vesko::core {

// Owns one reference to a GObject. `adopt` takes over a reference the caller
// already holds; `ref` adds one.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // A null object gives an empty pointer without calling g_object_ref.
    static GObjectPtr ref(T* object) { return GObjectPtr(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    GObjectPtr& operator=(GObjectPtr&& other) noexcept
    {
        // Self-move is skipped, so the object keeps its single reference.
        if (this != &other)
            reset(std::exchange(other.m_object, nullptr));
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // The old object is released before the new pointer is stored.
    void reset(T* object = nullptr)
    {
        if (m_object)
            g_object_unref(m_object);
        m_object = object;
    }

private:
    explicit GObjectPtr(T* object) : m_object(object) { }
    T* m_object = nullptr;
};

} // namespace vesko::core
