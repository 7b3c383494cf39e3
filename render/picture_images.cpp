#include "render/picture_images.h"

#include "media/media_table.h"
#include "media/media_types.h"
#include "render/picture_geometry.h"

namespace {

// A refused media type has id 0, the placeholder's: it must neither match
// the placeholder handle 0 (which would keep a zeroed record on handle 0
// for ever, so that no image-file picture draws) nor be looked up.
bool is_type(uint32_t type, uint32_t wanted)
{
    return wanted != 0 && type == wanted;
}

media_handle find_if_registered(uint32_t type, const char* name)
{
    return type != 0 ? find_media(type, name) : 0;
}

media_handle find_or_create_if_registered(uint32_t type, const char* name)
{
    return type != 0 ? find_or_create_media(type, name, 0) : 0;
}

}  // namespace

bool resolve_picture_image(picture_primitive* item)
{
    const uint32_t type = get_media_type(item->handle);
    media_handle handle = 0;
    if (item->image_type == picture_image_sprite_file) {
        if (is_type(type, sprite_media_type))
            return true;
        if (!picture_name_terminated(*item))
            return false;
        handle = find_or_create_if_registered(sprite_media_type, item->name);
    } else {
        if (is_type(type, picture_sprite_media_type) || is_type(type, render_target_sprite_media_type) ||
            is_type(type, lockable_sprite_media_type))
            return true;
        if (!picture_name_terminated(*item))
            return false;
        // Render-target and lockable sprites exist only once made; any other
        // name is an image file.
        handle = find_if_registered(render_target_sprite_media_type, item->name);
        if (handle == 0)
            handle = find_if_registered(lockable_sprite_media_type, item->name);
        if (handle == 0)
            handle = find_or_create_if_registered(picture_sprite_media_type, item->name);
    }
    item->handle_copy = handle;
    item->handle = handle;
    return true;
}

bool look_up_picture_frame(const picture_primitive* item, bool wait, picture_image* out)
{
    void* interface_pointer = nullptr;
    if (!acquire_media(item->handle, wait, &interface_pointer) || !interface_pointer)
        return false;
    sprite_t* sprite = static_cast<sprite_t*>(interface_pointer);
    // As integers: a sprite of 32768 frames or more still has frame 0.
    if (item->frame < 0 || static_cast<uint32_t>(item->frame) >= sprite->get_frame_count())
        return false;
    sprite_frame_t* frame = nullptr;
    if (!sprite->get_frame(static_cast<uint32_t>(item->frame), wait, &frame) || !frame)
        return false;
    IDirect3DTexture9* texture = frame->get_texture();
    if (!texture)
        return false;
    *out = picture_image{sprite, frame, texture};
    return true;
}

bool find_picture_image(picture_primitive* item, bool wait, picture_image* out)
{
    return resolve_picture_image(item) && look_up_picture_frame(item, wait, out);
}
