// The free list that placed objects of one class are recycled through, last
// in first out, holding at most limit. An object it hands out is live
// (base/live_objects.h) under the address the host holds until its release,
// and only a live object is released: a second release of one object, or a
// release of a pointer that is not ours, would otherwise pool it twice, and
// two later creations would hand one object to two owners. Main thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/live_objects.h"

// held_as: the host's interface, whose address the host holds.
template <typename object, typename held_as>
class object_pool {
public:
    explicit object_pool(live_kind kind) : kind_(kind) {}
    // Pooled objects live until the module unloads.
    ~object_pool() { destroy(); }
    object_pool(const object_pool&) = delete;
    object_pool& operator=(const object_pool&) = delete;

    // The most recently pooled object, else a new one; live from here. May
    // throw std::bad_alloc, with nothing kept live.
    object* acquire()
    {
        object* taken = nullptr;
        if (free.empty()) {
            taken = new object();
        } else {
            taken = free.back();
            free.pop_back();
        }
        try {
            register_live_object(held(taken), kind_);
        } catch (...) {
            recycle(taken);
            throw;
        }
        return taken;
    }

    // When released is live: no longer live, made ready for its next owner
    // by prepare(*released), then pooled, or deleted when the pool is full.
    // Otherwise (released already, or never ours) nothing at all is done.
    template <typename prepare_function>
    void release(object* released, prepare_function prepare)
    {
        if (!is_live_object(held(released), kind_))
            return;
        unregister_live_object(held(released));
        prepare(*released);
        recycle(released);
    }

    // Every pooled object deleted, the list freed.
    void destroy()
    {
        for (object* pooled : free)
            delete pooled;
        std::vector<object*>().swap(free);
    }

    std::vector<object*> free;
    uint32_t limit = 64;

private:
    static const void* held(const object* o) { return static_cast<const held_as*>(o); }

    void recycle(object* o)
    {
        if (free.size() < limit) {
            free.push_back(o);
            return;
        }
        delete o;
    }

    live_kind kind_;
};
