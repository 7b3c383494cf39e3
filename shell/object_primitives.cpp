#include "shell/object_primitives.h"

#include <cstring>

#include "base/frame_clock.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "effect/effect_instance.h"
#include "include/primitive_records.h"
#include "media/media_table.h"
#include "model/board.h"
#include "model/board_instance.h"
#include "model/model_shell.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "shell/object_camera.h"
#include "shell/primitive_routing.h"
#include "shell/object_trails.h"

namespace {

object_primitive* record_at(const void* items, int32_t index)
{
    // Writable: effects and boards placed at screen points get their scene
    // point back.
    return static_cast<object_primitive*>(const_cast<void*>(items)) + index;
}

// The object of a record, resolved by the record's kind. Only objects
// handed out and not released, of that kind, are touched: a released,
// foreign or stale pointer, or an object of another class, is never read.
struct placed_object {
    model_shell_t* model = nullptr;
    _effect_instance_shell_t* effect = nullptr;
    board_instance_t* board = nullptr;

    explicit operator bool() const { return model || effect || board; }
    void set_position(const D3DXVECTOR3& p) const
    {
        if (model)
            model->set_position(p.x, p.y, p.z);
        if (board)
            board->set_position(p.x, p.y, p.z);
        if (effect) {
            // The host's interface of an effect has no position operation.
            effect->position[0] = p.x;
            effect->position[1] = p.y;
            effect->position[2] = p.z;
        }
    }
};

// At most one of the three pointers is set, and none when the lookup finds no live object; the
// bool conversion reports that. Kinds other than model and effect fall through to boards, so the
// caller must have checked the kind already.
placed_object object_of(const object_primitive& record, uint32_t kind)
{
    placed_object found;
    if (kind == primitive_kind_model)
        found.model = live_model(static_cast<const space_obj_shell_t*>(record.object));
    else if (kind == primitive_kind_effect)
        found.effect = live_effect_instance(static_cast<const effect_instance_shell_t*>(record.object));
    else
        found.board = live_board_instance(static_cast<const space_obj_shell_t*>(record.object));
    return found;
}

void queue_board(const board_instance_t& instance)
{
    void* found = nullptr;
    // Never waits: until the loader brings it, the board is skipped.
    if (!acquire_media(instance.board, false, &found) || !found)
        return;
    board_t* board = static_cast<board_t*>(found);
    // The size is used as a half-extent: a board at (100, 50) with size 16 covers (84, 34) to
    // (116, 66). Both corners share the board's z.
    const float s = board->get_size();
    picture_primitive picture = {};
    picture.x0 = instance.position[0] - s;
    picture.y0 = instance.position[1] - s;
    picture.z0 = instance.position[2];
    picture.x1 = instance.position[0] + s;
    picture.y1 = instance.position[1] + s;
    picture.z1 = instance.position[2];
    picture.placement = picture_board;
    picture.image_type = 0;
    // Already a picture sprite: no name is looked up.
    picture.handle = board->get_picture();
    picture.frame = 0;
    submit_to_render_technique(world_picture_technique, &picture, 0);
}

}  // namespace

void queue_placed_model(const model_t* record)
{
    submit_to_render_technique(object_technique, record, 0);
}

bool draw_placed_objects(int32_t count, const void* items, uint32_t kind)
{
    kind &= 0xFFFF;
    if (kind != primitive_kind_model && kind != primitive_kind_effect && kind != primitive_kind_board)
        return false;
    if (!items || count <= 0)
        return true;

    const object_primitive& first = *record_at(items, 0);
    const bool wants_camera = wants_own_camera(first);
    bool own_camera = false;
    D3DXMATRIX saved_view, saved_projection;
    screen_placement placement = {};
    if (wants_camera) {
        submit_to_render_technique(0, nullptr, 0);
        placement.viewport = *current_gpu->get_viewport();
        // Without their camera the screen points cannot be placed: the
        // objects stay where they were, the records keep what the host gave
        // them, and they are drawn under the host's camera.
        own_camera = build_own_camera(first, placement.viewport, &placement.view, &placement.projection);
    }
    if (own_camera) {
        saved_view = D3DXMATRIX(*current_gpu->get_view_matrix());
        saved_projection = D3DXMATRIX(*current_gpu->get_projection_matrix());
        current_gpu->set_view_matrix(&placement.view);
        current_gpu->set_projection_matrix(&placement.projection);
        const device_settings* in_force = current_gpu->get_device_settings();
        placement.back_buffer_width = float(in_force->back_buffer_width);
        placement.back_buffer_height = float(in_force->back_buffer_height);
        placement.target_y = first.target_y;
    }

    // A camera that was asked for and cannot be built places nothing.
    const bool placing = !wants_camera || own_camera;
    for (int32_t i = 0; placing && i < count; ++i) {
        object_primitive& record = *record_at(items, i);
        const placed_object object = object_of(record, kind);
        if (!object)
            continue;
        if (!own_camera) {
            object.set_position(D3DXVECTOR3(record.x, record.y, record.z));
            continue;
        }
        // A point that cannot be unprojected leaves the object where it was.
        D3DXVECTOR3 p;
        if (!screen_point_to_scene(placement, kind, record.x, record.y, &p))
            continue;
        object.set_position(p);
        // Models keep the host's screen point.
        if (kind != primitive_kind_model) {
            record.x = p.x;
            record.y = p.y;
            record.z = p.z;
        }
    }

    for (int32_t i = 0; i < count; ++i) {
        const placed_object object = object_of(*record_at(items, i), kind);
        if (object.model) {
            queue_placed_model(object.model);
            if (keep_model_trail(*object.model, frame_clock)) {
                // The model and whatever was queued before it are drawn
                // before its snapshots.
                submit_to_render_technique(0, nullptr, 0);
                for (const model_t& snapshot : object.model->trail)
                    queue_placed_model(&snapshot);
            }
        } else if (object.effect) {
            // Effects go to the object technique whatever the screen flag.
            const effect_instance_t* instance = object.effect;
            submit_to_render_technique(object_technique, instance, 1);
            if (keep_effect_trail(*object.effect, frame_clock))
                for (const effect_instance_t& snapshot : object.effect->trail)
                    submit_to_render_technique(object_technique, &snapshot, 1);
        } else if (object.board) {
            queue_board(*object.board);
        }
    }

    if (own_camera) {
        submit_to_render_technique(0, nullptr, 0);
        current_gpu->set_view_matrix(&saved_view);
        current_gpu->set_projection_matrix(&saved_projection);
    }
    return true;
}

void draw_primitive_records(int32_t count, const void* items, uint32_t kind, bool screen)
{
    if (!draw_placed_objects(count, items, kind))
        route_primitives(count, items, kind, screen);
}
