/*
 * Works out which device states differ between two render state sets, so that a switch needs to
 * send only those. A table of field descriptors drives the comparison, and each difference goes
 * into the render, stage or sampler list of the transition. Registering a set prepares its
 * transitions to and from all sets already present, which leaves a later lookup with nothing to
 * compute. Each build first empties the entry and releases its state block.
 */
#include "device/render_state_sets.h"

#define VISTAL3_STATE(group, state, field) {render_state_group_##group, state, &render_state_set::field}
// Each row ties a Direct3D state number to the member that holds its value, and row order is the
// order of the pairs within a list. Keep render_state_count equal to the number of rows: a larger
// count would leave entries with a null member pointer, which append_pairs would dereference.
const render_state_field render_state_fields[render_state_count] = {
    VISTAL3_STATE(render, 137, lighting),
    VISTAL3_STATE(render, 22, cull_mode),
    VISTAL3_STATE(render, 15, alpha_test_enable),
    VISTAL3_STATE(render, 24, alpha_ref),
    VISTAL3_STATE(render, 25, alpha_func),
    VISTAL3_STATE(render, 7, z_enable),
    VISTAL3_STATE(render, 23, z_func),
    VISTAL3_STATE(render, 14, z_write_enable),
    VISTAL3_STATE(render, 27, alpha_blend_enable),
    VISTAL3_STATE(render, 171, blend_op),
    VISTAL3_STATE(render, 19, src_blend),
    VISTAL3_STATE(render, 20, dest_blend),
    VISTAL3_STATE(stage, 1, color_op),
    VISTAL3_STATE(stage, 2, color_arg1),
    VISTAL3_STATE(stage, 3, color_arg2),
    VISTAL3_STATE(stage, 4, alpha_op),
    VISTAL3_STATE(stage, 5, alpha_arg1),
    VISTAL3_STATE(stage, 6, alpha_arg2),
    VISTAL3_STATE(sampler, 1, address_u),
    VISTAL3_STATE(sampler, 2, address_v),
    VISTAL3_STATE(sampler, 5, mag_filter),
    VISTAL3_STATE(sampler, 6, min_filter),
};
#undef VISTAL3_STATE

// Values are matched by position to the member order of render_state_set, not to the table above,
// so inserting or moving a member shifts the meaning of those after it.
const render_state_set default_render_state_set = {
    1, 3, 0, 0, 8, 1, 4, 1, 0, 1, 2, 1,  // lighting on, cull CCW, alpha test off, depth on, blending off
    4, 2, 1, 2, 2, 1,                    // modulate texture by current, alpha from the texture
    1, 1, 1, 1,                          // wrap, point filtering
};

namespace {

void append_pairs(state_transition* out, const render_state_set* from, const render_state_set& to)
{
    for (const render_state_field& field : render_state_fields) {
        const uint32_t value = to.*field.value;
        // Without a starting set nothing is skipped. With one, if only cull_mode goes from 3 to 1,
        // the result is the single render pair {22, 1} and a pair_count of 1.
        if (from && from->*field.value == value)
            continue;
        std::vector<state_pair>& list = field.group == render_state_group_render  ? out->render_pairs
                                        : field.group == render_state_group_stage ? out->stage_pairs
                                                                                  : out->sampler_pairs;
        list.push_back({field.state, value});
    }
    out->pair_count =
        static_cast<uint32_t>(out->render_pairs.size() + out->stage_pairs.size() + out->sampler_pairs.size());
}

void reset_transition(state_transition* out)
{
    out->render_pairs.clear();
    out->stage_pairs.clear();
    out->sampler_pairs.clear();
    out->pair_count = 0;
    // A block recorded for the old pairs would not match the new ones. Clearing the failure mark
    // as well lets the rebuilt entry start afresh.
    release_state_block(out->state_block);
    out->block_failed = 0;
}

}  // namespace

// Takes the pointer by reference so that the caller's own copy becomes null, which makes a
// repeated call do nothing.
void release_state_block(IDirect3DStateBlock9*& block)
{
#if defined(_WIN32)
    if (block)
        block->Release();
#endif
    // The native build has no Direct3D, so no block can exist there.
    block = nullptr;
}

void build_state_transition(state_transition* out, const render_state_set* from, const render_state_set* to)
{
    reset_transition(out);
    append_pairs(out, from, *to);
}

void build_full_transition(state_transition* out, const render_state_set* to)
{
    reset_transition(out);
    // A null starting set yields all 22 pairs: 12 render, 6 stage and 4 sampler.
    append_pairs(out, nullptr, *to);
}

uint32_t state_transition_table::register_set(const render_state_set& set)
{
    const uint32_t n = static_cast<uint32_t>(sets_.size());
    sets_.push_back(set);
    // The table stays square, so existing rows grow too. Growth can move entries, so a pointer
    // obtained from transition() must not be kept across a registration.
    transitions_.resize(n + 1);
    for (auto& row : transitions_)
        row.resize(n + 1);
    // Includes i equal to n, where the set is compared with itself and the transition comes out
    // empty. For a third set, n is 2 and this fills [0][2], [1][2] and [2][2].
    for (uint32_t i = 0; i <= n; ++i)
        build_state_transition(&transitions_[i][n], &sets_[i], &sets_[n]);
    // Stops before n because the diagonal is already built; with n at 2 it fills [2][0] and
    // [2][1].
    for (uint32_t j = 0; j < n; ++j)
        build_state_transition(&transitions_[n][j], &sets_[n], &sets_[j]);
    return n;
}

state_transition* state_transition_table::transition(uint32_t from, uint32_t to)
{
    // One size bounds both ids because the table is square.
    if (from >= transitions_.size() || to >= transitions_.size())
        return nullptr;
    return &transitions_[from][to];
}
