// Render-state sets: the 22 pipeline states a drawing technique depends on,
// and for every ordered pair of registered sets the states that differ, so
// that switching sets sends only what changes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9_base.h"

struct render_state_set {
    // Render states.
    uint32_t lighting;
    uint32_t cull_mode;
    uint32_t alpha_test_enable;
    uint32_t alpha_ref;
    uint32_t alpha_func;
    uint32_t z_enable;
    uint32_t z_func;
    uint32_t z_write_enable;
    uint32_t alpha_blend_enable;
    uint32_t blend_op;
    uint32_t src_blend;
    uint32_t dest_blend;
    // Texture stage 0.
    uint32_t color_op;
    uint32_t color_arg1;
    uint32_t color_arg2;
    uint32_t alpha_op;
    uint32_t alpha_arg1;
    uint32_t alpha_arg2;
    // Sampler 0.
    uint32_t address_u;
    uint32_t address_v;
    uint32_t mag_filter;
    uint32_t min_filter;
};

constexpr uint32_t render_state_count = 22;
static_assert(sizeof(render_state_set) == render_state_count * sizeof(uint32_t), "22 packed states");

enum render_state_group : uint8_t { render_state_group_render, render_state_group_stage, render_state_group_sampler };

struct render_state_field {
    render_state_group group;
    uint32_t state;  // the Direct3D state type value
    uint32_t render_state_set::*value;
};

// The fields in set order.
extern const render_state_field render_state_fields[render_state_count];

// Direct3D's own initial values; registered as id 0 on every device.
extern const render_state_set default_render_state_set;

struct state_pair {
    uint32_t state;
    uint32_t value;
};

struct state_transition {
    std::vector<state_pair> render_pairs;
    std::vector<state_pair> stage_pairs;
    std::vector<state_pair> sampler_pairs;
    uint32_t pair_count = 0;
    IDirect3DStateBlock9* state_block = nullptr;
    uint8_t block_failed = 0;
};

// Releases the block, if any, and forgets it.
void release_state_block(IDirect3DStateBlock9*& block);

// Fills out with the states to send to go from `from` to `to`; a block
// recorded for what out held before is released, it no longer matches.
void build_state_transition(state_transition* out, const render_state_set* from, const render_state_set* to);

// The whole target set as a transition: what to send when the set in force
// is not known.
void build_full_transition(state_transition* out, const render_state_set* to);

// The registered sets and the n x n table of transitions between them.
class state_transition_table {
public:
    // Ids are handed out 0, 1, 2 ... in registration order.
    uint32_t register_set(const render_state_set& set);

    uint32_t size() const { return static_cast<uint32_t>(sets_.size()); }
    const render_state_set* set(uint32_t id) const { return id < sets_.size() ? &sets_[id] : nullptr; }

    // The transition from the set in force to the wanted one; null when
    // either id is not registered.
    state_transition* transition(uint32_t from, uint32_t to);

    template <typename visit>
    void for_each_transition(visit each)
    {
        for (auto& row : transitions_)
            for (auto& entry : row)
                each(entry);
    }

    void clear()
    {
        sets_.clear();
        transitions_.clear();
    }

private:
    std::vector<render_state_set> sets_;
    std::vector<std::vector<state_transition>> transitions_;
};
