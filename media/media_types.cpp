/*
 * Holds the ids of the media kinds, sets up the placeholder and resets the ids. The placeholder
 * has to be registered while the registry and the table are empty, since its type id and its
 * handle must both be 0.
 */
#include "media/media_types.h"

#include "media/media_table.h"

uint32_t sprite_media_type = 0;
uint32_t picture_sprite_media_type = 0;
uint32_t render_target_sprite_media_type = 0;
uint32_t lockable_sprite_media_type = 0;
uint32_t font_media_type = 0;
uint32_t mesh_media_type = 0;
uint32_t texture_media_type = 0;
uint32_t material_media_type = 0;
uint32_t animation_set_media_type = 0;
uint32_t effect_media_type = 0;
uint32_t board_media_type = 0;

void register_placeholder_media()
{
    register_media_type(return_true, create_dummy_media, do_nothing);
    // The first entry of an empty table gets index 0.
    find_or_create_media(0, "", 0);
}

void forget_media_types()
{
    sprite_media_type = picture_sprite_media_type = render_target_sprite_media_type = 0;
    lockable_sprite_media_type = font_media_type = mesh_media_type = texture_media_type = 0;
    material_media_type = animation_set_media_type = effect_media_type = board_media_type = 0;
}
