/*
 * Fills the registry at start-up and empties it at shut-down. The null technique has to be
 * registered first, then the drawing techniques, whose returned ids go into the shared id
 * variables that callers submit with. Shut-down releases the techniques before it forgets their
 * queues and device state.
 */
#include "render/render_techniques.h"

#include "media/media_object.h"
#include "render/colour_techniques.h"
#include "render/object_technique.h"
#include "render/oriented_pictures.h"
#include "render/quad_index_buffer.h"
#include "render/render_technique_registry.h"
#include "render/screen_pictures.h"
#include "render/text_technique.h"
#include "render/wipes.h"
#include "render/world_pictures.h"

void register_null_technique()
{
    // Must run on an empty registry: only the first entry gets id 0, which
    // register_render_technique also returns for a failed preparation.
    register_render_technique(return_true, ignore_item, do_nothing, do_nothing);
    current_render_technique = 0;
}

void register_render_techniques()
{
    // With every preparation accepted the ids run from 1 to 10. If only text fails, text_technique
    // is 0 and objects take 3 instead of 4.
    screen_picture_technique = register_render_technique(prepare_screen_pictures, submit_screen_picture,
                                                         flush_screen_pictures, release_screen_pictures);
    world_picture_technique = register_render_technique(prepare_world_pictures, submit_world_picture,
                                                        flush_world_pictures, release_world_pictures);
    text_technique = register_render_technique(prepare_text, layout_text, flush_text, release_text);
    object_technique = register_render_technique(prepare_objects, submit_object, flush_objects, release_objects);
    // The two box techniques are separate holders of the quad index buffer, so each gives back its
    // own reference on release.
    screen_box_technique =
        register_render_technique(prepare_boxes, submit_screen_box, flush_screen_boxes, release_quad_index_buffer);
    world_box_technique =
        register_render_technique(prepare_boxes, submit_world_box, flush_world_boxes, release_quad_index_buffer);
    screen_line_technique = register_render_technique(prepare_lines, submit_screen_line, flush_screen_lines, do_nothing);
    world_line_technique = register_render_technique(prepare_lines, submit_world_line, flush_world_lines, do_nothing);
    oriented_picture_technique = register_render_technique(prepare_oriented_pictures, submit_oriented_picture,
                                                           flush_oriented_pictures, do_nothing);
    wipe_technique = register_render_technique(prepare_wipes, submit_wipe, flush_wipes, do_nothing);
}

void release_render_techniques_and_state_sets()
{
    // The id variables keep their old values, but the registry is now empty, so anything submitted
    // to them is dropped.
    release_render_techniques();
    // The sets were registered on the device that shut-down destroys; a
    // later start-up registers them again on its own device.
    forget_colour_state_sets_and_queues();
    // Without this, build_screen_picture_states would find its old id still set and skip
    // registering on the next device.
    forget_screen_picture_states_and_queue();
    forget_world_picture_queue();
    forget_oriented_picture_queue();
    forget_wipe_queue();
    // Only queues are cleared here, since prepare_text registers its state sets anew each time.
    forget_text_queue();
}
