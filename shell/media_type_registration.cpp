/*
 * Registers the eleven media kinds one after another and keeps each returned id in a global, which
 * callers such as the shell's font and effect functions later pass to find_or_create_media. Each
 * call hands over an init function, the kind's create function and a third callback that is the
 * same for all. The shell runs this after the device exists and before it registers the render
 * techniques.
 */
#include "shell/media_type_registration.h"

#include "device/texture_formats.h"
#include "effect/effect_media.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "media/texture_media.h"
#include "model/animation_set_media.h"
#include "model/board_media.h"
#include "model/material_media.h"
#include "model/mesh_media.h"
#include "sprite_font/font_media.h"
#include "sprite_font/lockable_sprite_media.h"
#include "sprite_font/picture_sprite_media.h"
#include "sprite_font/render_target_sprite_media.h"
#include "sprite_font/sprite_media.h"

void register_media_types()
{
    sprite_media_type = register_media_type(sprite_type_init, create_sprite_media, do_nothing);
    // Picture sprites and textures share one init function, so it is passed in two separate
    // registrations and each kind still gets its own id.
    picture_sprite_media_type = register_media_type(init_texture_formats, create_picture_sprite_media, do_nothing);
    render_target_sprite_media_type =
        register_media_type(render_target_type_init, create_render_target_sprite_media, do_nothing);
    lockable_sprite_media_type =
        register_media_type(lockable_sprite_type_init, create_lockable_sprite_media, do_nothing);
    font_media_type = register_media_type(font_type_init, create_font_media, do_nothing);
    mesh_media_type = register_media_type(init_mesh_media_type, create_mesh_media, do_nothing);
    texture_media_type = register_media_type(init_texture_formats, create_texture_media, do_nothing);
    material_media_type = register_media_type(return_true, create_material_media, do_nothing);
    animation_set_media_type = register_media_type(return_true, create_animation_set_media, do_nothing);
    effect_media_type = register_media_type(return_true, create_effect_media, do_nothing);
    board_media_type = register_media_type(return_true, create_board_media, do_nothing);
}
