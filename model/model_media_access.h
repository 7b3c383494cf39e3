// How placed models and posing reach their media: by name to a handle, and
// by handle to the interface of ready content. A seam, so that posing and
// the model operations run in tests over objects the test holds.
#pragma once

#include <cstdint>

typedef uint32_t media_handle;

class mesh_t;
class material_t;
class animation_set_t;

enum class model_media_kind : uint32_t { mesh, material, animation_set };

struct model_media_access {
    media_handle (*find)(model_media_kind kind, const char* name);
    // The interface of ready content, else null (not ready, failed, or no
    // content). wait: load at once when it is not ready yet.
    void* (*acquire)(media_handle handle, bool wait);
};

// The media table's find_or_create_media and acquire_media; in the
// portable build, where no media types are registered, nothing is found.
extern const model_media_access model_media_table_access;
extern model_media_access model_media;

mesh_t* acquire_model_mesh(media_handle handle);
material_t* acquire_model_material(media_handle handle);
// Waits for the loader.
animation_set_t* acquire_model_animation_set(media_handle handle);
