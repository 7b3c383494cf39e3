#include "base/live_objects.h"

#include <unordered_map>

namespace {

std::unordered_map<const void*, live_kind>& live_objects()
{
    // Built on first use and never destroyed: objects may be handed out
    // during static start-up and released during static shut-down.
    static auto* objects = new std::unordered_map<const void*, live_kind>();
    return *objects;
}

}  // namespace

void register_live_object(const void* address, live_kind kind)
{
    live_objects()[address] = kind;
}

void unregister_live_object(const void* address)
{
    live_objects().erase(address);
}

bool is_live_object(const void* address, live_kind kind)
{
    if (!address)
        return false;
    const auto& objects = live_objects();
    const auto found = objects.find(address);
    return found != objects.end() && found->second == kind;
}

void for_each_live_object(live_kind kind, void (*visit)(const void* address, void* context), void* context)
{
    for (const auto& entry : live_objects())
        if (entry.second == kind)
            visit(entry.first, context);
}
