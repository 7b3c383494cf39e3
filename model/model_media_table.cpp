// The placed models' media through the media table.
#include "media/media_table.h"
#include "media/media_types.h"
#include "model/model_media_access.h"

namespace {

media_handle find_in_table(model_media_kind kind, const char* name)
{
    // A kind that is neither mesh nor material is looked up as an animation set.
    const uint32_t type = kind == model_media_kind::mesh       ? mesh_media_type
                          : kind == model_media_kind::material ? material_media_type
                                                               : animation_set_media_type;
    return find_or_create_media(type, name ? name : "", 0);
}

void* acquire_from_table(media_handle handle, bool wait)
{
    void* content = nullptr;
    // A failed acquire and a success without content both reach the caller as null.
    if (!acquire_media(handle, wait, &content))
        return nullptr;
    return content;
}

}  // namespace

// The initialisers follow the member order of model_media_access: find, then acquire.
const model_media_access model_media_table_access = {find_in_table, acquire_from_table};
