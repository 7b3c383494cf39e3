// A placed effect as the host sees it, and an effect part as the render
// queues do: each slot called by index through the host's calling
// convention, from a table of argument types rather than from the module's
// header, each call checked by its effect, so a slot moved, an argument read
// in another position or as another type, or a float returned the wrong way
// fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "effect/effect_file.h"
#include "effect/effect_instance.h"
#include "effect/effect_media.h"
#include "tools/effect_fixtures.h"
#include "model/model_shell.h"
#include "tests/win/slot_call.h"

namespace {

// The position in the table is the slot number. The string has one letter for each argument in
// order, and the character after it is the result: i integer, f float, b bool, p pointer, v
// nothing. A method added or moved in the interface needs the same change here.
const slot_signature effect_instance_slots[11] = {
    {"i", 'i'},    // 0 probe
    {"fff", 'v'},  // 1 set_direction (x, y, z)
    {"fff", 'v'},  // 2 set_scale (x, y, z)
    {"f", 'v'},    // 3 set_speed
    {"i", 'v'},    // 4
    {"", 'f'},     // 5 get_progress
    {"b", 'v'},    // 6 start (loop)
    {"ppp", 'b'},  // 7 attach (model, socket name, offset)
    {"", 'v'},     // 8 detach
    {"", 'v'},     // 9 release
    {"iii", 'v'},  // 10 set_option (option, a, b)
};

// Arguments and result travel as raw 64-bit values. Floats must go in through float_argument and
// come out through float_result, since a plain conversion would change their bits. The slot
// indexes the table directly and must be below 11. A fault is recorded as a failure, and the test
// goes on.
uint64_t call(effect_instance_shell_t* object, uint32_t slot, std::initializer_list<uint64_t> arguments)
{
    const slot_call_outcome outcome = call_slot(object, slot, effect_instance_slots[slot], arguments);
    EXPECT_EQ(outcome.fault, "") << "slot " << slot;
    return outcome.result;
}

TEST(effect_instance_slots, every_slot_by_index)
{
    settings = settings_block();
    _effect_instance_shell_t* instance = acquire_effect_instance();
    ASSERT_NE(instance, nullptr);
    // The calls go through this interface pointer, while instance gives access to the fields that
    // show what each call did.
    effect_instance_shell_t* object = instance;
    model_shell_t* model = acquire_model();

    EXPECT_EQ(call(object, 0, {0xABCDu}), 1u);
    // A copy taken before the call, since slot 4 is expected to leave the speed and the effect as
    // they were.
    const effect_instance_t before = *instance;
    call(object, 4, {7});
    EXPECT_EQ(instance->speed, before.speed);
    EXPECT_EQ(instance->effect, before.effect);

    // Cleared before each setter, so that the 1 found afterwards must come from that very call.
    instance->matrix_dirty = 0;
    // Three different values, so swapped arguments would show.
    call(object, 1, {float_argument(1.0f), float_argument(2.0f), float_argument(3.0f)});
    EXPECT_EQ(instance->direction[0], 1.0f);
    EXPECT_EQ(instance->direction[1], 2.0f);
    EXPECT_EQ(instance->direction[2], 3.0f);
    EXPECT_EQ(instance->matrix_dirty, 1);
    instance->matrix_dirty = 0;
    call(object, 2, {float_argument(4.0f), float_argument(5.0f), float_argument(6.0f)});
    EXPECT_EQ(instance->scale[0], 4.0f);
    EXPECT_EQ(instance->scale[1], 5.0f);
    EXPECT_EQ(instance->scale[2], 6.0f);
    EXPECT_EQ(instance->matrix_dirty, 1);
    call(object, 3, {float_argument(0.25f)});
    EXPECT_EQ(instance->speed, 0.25f);

    frame_clock = 777;
    // Written straight into the field to test the getter alone. 0.625 is exact in binary, so it
    // can be compared for equality.
    instance->progress = 0.625f;
    EXPECT_EQ(float_result(call(object, 5, {})), 0.625f);
    // Starting sets the loop flag, takes the start time from frame_clock and puts progress back
    // from 0.625 to 0.
    call(object, 6, {1});
    EXPECT_EQ(instance->loop, 1);
    EXPECT_EQ(instance->start_time, 777.0f);
    EXPECT_EQ(float_result(call(object, 5, {})), 0.0f);
    // Without this second call a slot that ignored its argument and always set loop would pass.
    call(object, 6, {0});
    EXPECT_EQ(instance->loop, 0);

    // Of the nine floats the last is the one checked: it must arrive as _43, the z translation of
    // the attach matrix.
    const float offset[9] = {1, 1, 1, 0, 0, 0, 0, 0, 6};
    // The model must be converted to its space_obj_shell_t base before it becomes an integer. The
    // slot receives a bare address, and with several bases that address can differ from the
    // model's own.
    EXPECT_EQ(call(object, 7, {pointer_argument(static_cast<space_obj_shell_t*>(model)), pointer_argument("Hand"),
                               pointer_argument(offset)}),
              1u);
    EXPECT_EQ(instance->parent, static_cast<model_t*>(model));
    EXPECT_STREQ(instance->socket_name, "Hand");
    // Attaching by name leaves the socket at -2 and detaching sets it to -1, so the two states can
    // be told apart.
    EXPECT_EQ(instance->socket, -2);
    EXPECT_EQ(instance->attach_matrix._43, 6.0f);
    call(object, 8, {});
    EXPECT_EQ(instance->parent, nullptr);
    EXPECT_EQ(instance->socket, -1);
    EXPECT_EQ(call(object, 7, {0, 0, 0}), 1u) << "nothing to attach to is still true";
    EXPECT_EQ(instance->parent, nullptr);

    // The meaning of the last two arguments depends on the option: 101 reads both, as interval and
    // length, while 100 uses the first as a switch for the trail.
    call(object, 10, {101, 20, 5});
    EXPECT_EQ(instance->trail_interval, 20u);
    EXPECT_EQ(instance->trail_length, 5u);
    call(object, 10, {100, 1, 0});
    EXPECT_EQ(instance->trail_on, 1u);

    // The fields can still be read after this because the instance goes back to a pool instead of
    // being freed. The next acquisition may hand out the same object, so code must not keep a
    // pointer past release.
    call(object, 9, {});
    EXPECT_EQ(instance->speed, 1.0f) << "released instances are reset";
    EXPECT_EQ(instance->trail_on, 0u);
    EXPECT_EQ(acquire_effect_instance(), instance) << "and pooled";
    // The acquisition in the check above took the instance out of the pool again, so it has to be
    // released a second time.
    instance->release();
    model->release();
}

// Same notation as the table above. Slots that take t evaluate the part at that moment. Slots 4, 8
// and 12 return nothing and write through their pointer, while slot 19 also reports whether it
// wrote.
const slot_signature effect_part_slots[20] = {
    {"", 'i'},    // 0 get_kind
    {"", 'i'},    // 1 get_blend_mode
    {"f", 'b'},   // 2 is_visible (t)
    {"f", 'i'},   // 3 get_color (t)
    {"fp", 'v'},  // 4 get_transform (t, out)
    {"", 'i'},    // 5 get_texture
    {"", 'f'},    // 6 get_frame_rate_scale
    {"", 'i'},    // 7 get_first_frame
    {"fp", 'v'},  // 8 get_scale (t, out)
    {"", 'i'},    // 9 get_segment_count
    {"", 'p'},    // 10 get_ring_vertices
    {"", 'b'},    // 11 is_static_ring
    {"fp", 'v'},  // 12 get_size (t, out)
    {"", 'p'},    // 13 get_vertex_buffer
    {"", 'p'},    // 14 get_index_buffer
    {"", 'i'},    // 15 get_vertex_count
    {"", 'i'},    // 16 get_triangle_count
    {"", 'i'},    // 17 get_mesh
    {"", 'i'},    // 18 get_animation_set
    {"ip", 'b'},  // 19 map_bone (bone, out)
};

uint64_t call_part(effect_part_t* part, uint32_t slot, std::initializer_list<uint64_t> arguments)
{
    const slot_call_outcome outcome = call_slot(part, slot, effect_part_slots[slot], arguments);
    EXPECT_EQ(outcome.fault, "") << "part slot " << slot;
    return outcome.result;
}

// Compares bits, not values, so even 0 and -0 differ. That suits these checks, where both matrices
// come from the same computation or one is a copy of the other.
bool same_matrix(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(effect_part_slots, every_slot_by_index)
{
    // The parts come straight from the parser, without media table or device. Handles and buffers
    // that loading would fill in are therefore set by hand below.
    const std::vector<uint8_t> file = build_effect_file(sample_effect_fixture());
    effect_definition definition;
    ASSERT_EQ(parse_effect_file(file.data(), file.size(), &definition), effect_file_check::accepted);
    // flat quad, upright quad, dome, animated ring, billboard, mesh, none.
    std::vector<_effect_part_t> parts(definition.parts.size());
    // Moves each part's data out, so definition.parts must not be read after this loop.
    for (size_t i = 0; i < parts.size(); ++i)
        parts[i].data = std::move(definition.parts[i]);

    _effect_part_t& flat = parts[0];
    // An arbitrary handle that only has to come back unchanged.
    flat.texture = 41;
    EXPECT_EQ(call_part(&flat, 0, {}), uint64_t(flat_quad));
    EXPECT_EQ(call_part(&flat, 1, {}), 1u);
    EXPECT_EQ(call_part(&flat, 2, {float_argument(0)}), 1u);
    EXPECT_EQ(call_part(&flat, 2, {float_argument(1600)}), 0u);
    EXPECT_EQ(call_part(&flat, 3, {float_argument(500)}), flat.data.get_color(500));
    // The colors at 0 and 1000 differ, which shows that the time really reaches the method.
    EXPECT_NE(call_part(&flat, 3, {float_argument(0)}), call_part(&flat, 3, {float_argument(1000)}));
    D3DXMATRIX got, want;
    call_part(&flat, 4, {float_argument(500), pointer_argument(&got)});
    flat.data.get_transform(500, &want);
    EXPECT_TRUE(same_matrix(got, want));
    EXPECT_EQ(call_part(&flat, 5, {}), 41u);
    EXPECT_EQ(float_result(call_part(&flat, 6, {})), flat.data.frame_rate_scale);
    D3DXVECTOR3 scale(0, 0, 0), size(0, 0, 0), expected;
    call_part(&flat, 8, {float_argument(500), pointer_argument(&scale)});
    call_part(&flat, 12, {float_argument(500), pointer_argument(&size)});
    flat.data.get_size(500, &expected);
    EXPECT_EQ(scale.x, expected.x);
    EXPECT_EQ(size.y, expected.y);
    // scale started as zero, so a value other than zero shows that the slot wrote it and that the
    // equality above did not hold merely because both were zero.
    EXPECT_NE(scale.x, 0);

    _effect_part_t& board = parts[4];
    EXPECT_EQ(call_part(&board, 7, {}), 3u);
    EXPECT_EQ(float_result(call_part(&board, 6, {})), -1.0f);

    _effect_part_t& ring = parts[3];
    EXPECT_EQ(call_part(&ring, 9, {}), 4u);
    // An animated ring hands out the address of its own vector, so the pointer is valid only as
    // long as that vector is neither resized nor destroyed.
    EXPECT_EQ(call_part(&ring, 10, {}), pointer_argument(ring.data.ring_vertices.data()));
    EXPECT_EQ(call_part(&ring, 11, {}), 0u);

    _effect_part_t& d = parts[2];
    // Made-up addresses that the getters only pass through. They must not be used as buffers,
    // which is why both are set back to null before the parts are destroyed.
    d.dome_vertex_buffer = reinterpret_cast<IDirect3DVertexBuffer9*>(0x1230);
    d.dome_index_buffer = reinterpret_cast<IDirect3DIndexBuffer9*>(0x4560);
    EXPECT_EQ(call_part(&d, 13, {}), 0x1230u);
    EXPECT_EQ(call_part(&d, 14, {}), 0x4560u);
    EXPECT_EQ(call_part(&d, 15, {}), 25u);
    EXPECT_EQ(call_part(&d, 16, {}), 40u);
    d.dome_vertex_buffer = nullptr;
    d.dome_index_buffer = nullptr;

    _effect_part_t& mesh = parts[5];
    mesh.mesh = 0;  // the placeholder: never loads
    mesh.animation_set = 52;
    EXPECT_EQ(call_part(&mesh, 17, {}), 0u);
    EXPECT_EQ(call_part(&mesh, 18, {}), 52u);
    int32_t track = 9;
    EXPECT_EQ(call_part(&mesh, 19, {3, pointer_argument(&track)}), 0u) << "no mesh yet";
    EXPECT_EQ(track, 9);

    D3DXMATRIX untouched;
    // A pattern that no computed transform would produce, so even an identity or zero matrix
    // written by the call would be noticed.
    std::memset(&untouched, 0x5A, sizeof untouched);
    D3DXMATRIX out = untouched;
    call_part(&parts[6], 4, {float_argument(0), pointer_argument(&out)});
    EXPECT_TRUE(same_matrix(out, untouched)) << "a part of no kind has no transform";
}

}  // namespace
