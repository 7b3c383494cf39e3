/*
 * Fetches media through the replaceable model_media calls and gives the untyped result its
 * interface type.
 */
#include "model/model_media_access.h"

#include "model/animation_set.h"
#include "model/material.h"
#include "model/mesh.h"

model_media_access model_media = model_media_table_access;

// Each media's get_interface hands out its public interface as void*.
mesh_t* acquire_model_mesh(media_handle handle)
{
    return static_cast<mesh_t*>(model_media.acquire(handle, false));
}

material_t* acquire_model_material(media_handle handle)
{
    return static_cast<material_t*>(model_media.acquire(handle, false));
}

animation_set_t* acquire_model_animation_set(media_handle handle)
{
    // The cast is unchecked, so the handle has to be one found as an animation set.
    return static_cast<animation_set_t*>(model_media.acquire(handle, true));
}
