#include "shell/object_trails.h"

#include <algorithm>
#include <utility>

#include "base/settings.h"
#include "effect/effect_instance.h"
#include "model/model_shell.h"

namespace {

bool trails_drawn(uint32_t trail_on)
{
    return settings.tail_enable != 0 && trail_on != 0;
}

// A free object: a frozen copy when the trail is empty or strictly more
// than the interval has passed since the newest (a NaN clock takes none),
// then the oldest dropped beyond the capacity.
template <typename record, typename trail_type>
void keep_free_trail(trail_type& trail, const record& current, float clock, uint32_t interval, uint32_t length)
{
    const size_t capacity = trail_capacity(length);
    if (trail.empty() || clock - trail.back().start_time > static_cast<float>(interval)) {
        if (trail.size() >= capacity) {
            // The oldest snapshot's storage becomes the newest, so that its
            // vectors keep their capacity.
            record reused = std::move(trail.front());
            trail.pop_front();
            reused = current;
            trail.push_back(std::move(reused));
        } else {
            trail.push_back(current);
        }
        record& frozen = trail.back();
        frozen.start_time = clock;
        frozen.speed = 0;
        frozen.phase = current.progress;
    }
    while (trail.size() > capacity)
        trail.pop_front();
}

template <typename trail_type>
void tint_trail(trail_type& trail)
{
    const size_t n = trail.size();
    size_t i = 0;
    for (auto& snapshot : trail)
        snapshot.tint = trail_tint(i++, n);
}

}  // namespace

uint32_t trail_capacity(uint32_t trail_length)
{
    return std::min(trail_length, trail_length_limit) + 1;
}

uint32_t trail_tint(size_t i, size_t n)
{
    const uint32_t alpha = n ? static_cast<uint32_t>(uint64_t(i) * 255 / n) : 0;
    return (alpha << 24) | 0xFFFFFFu;
}

bool keep_model_trail(model_shell_t& model, float clock)
{
    if (!trails_drawn(model.trail_on))
        return false;
    object_trail& trail = model.trail;
    if (!model.parent) {
        keep_free_trail(trail, static_cast<const model_t&>(model), clock, model.trail_interval, model.trail_length);
    } else {
        // Snapshot i rides on the parent's snapshot i; a parent the host no
        // longer holds has no trail to mirror.
        const model_shell_t* parent = live_model_of_record(model.parent);
        const size_t n = parent ? parent->trail.size() : 0;
        while (trail.size() < n)
            trail.push_back(model);
        while (trail.size() > n)
            trail.pop_front();
        for (size_t i = 0; i < n; ++i)
            trail[i].parent = const_cast<model_t*>(&parent->trail[i]);
    }
    tint_trail(trail);
    return true;
}

bool keep_effect_trail(_effect_instance_shell_t& instance, float clock)
{
    if (!trails_drawn(instance.trail_on))
        return false;
    // Attached, the trail keeps what it holds.
    if (!instance.parent)
        keep_free_trail(instance.trail, static_cast<const effect_instance_t&>(instance), clock,
                        instance.trail_interval, instance.trail_length);
    tint_trail(instance.trail);
    return true;
}
