// The device half of the mesh media: geometry from the parsed source, and
// the type's start-up check.
#include "device/device_layer.h"
#include "model/mesh_geometry.h"
#include "model/mesh_media.h"

bool init_mesh_media_type()
{
    // The skinning form meshes are converted to is chosen here, once, from
    // the device's capabilities.
    if (current_gpu)
        choose_skinning_mode(current_gpu);
    return true;
}

void mesh_media_t::create_device_objects()
{
    if (!source || !skeleton)
        return;
    geometry = current_gpu ? build_mesh_geometry(*source, current_gpu) : nullptr;
    // The source arrays and influences are not needed once the geometry
    // exists, nor when it could not be built.
    source.reset();
    if (!geometry)
        unload();
}

void mesh_media_t::finish()
{
    if (geometry && (!current_gpu || !finish_mesh_geometry(*geometry, current_gpu)))
        unload();
}

void mesh_media_t::release_geometry()
{
    free_mesh_geometry(geometry);
    geometry = nullptr;
}
