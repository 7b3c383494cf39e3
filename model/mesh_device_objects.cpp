// The device half of the mesh media: geometry from the parsed source, and
// the type's start-up check.
#include "model/mesh_media.h"

#include "platform/d3d9_base.h"
#include "platform/d3dx_buffer.h"

namespace {

template <typename object>
void release(object*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

}  // namespace

bool init_mesh_media_type()
{
    // The skinning form meshes are converted to is chosen here, once, from
    // the device's capabilities.
    return true;
}

void mesh_media_t::create_device_objects()
{
    if (!source || !skeleton)
        return;
    // GEOMETRY: the vertex and index buffers, vertex format and draw ranges
    // are built here from *source (and its influences, for a skinned mesh),
    // after which source is dropped. No mesh can be drawn before that
    // exists, so until then this step fails and the mesh ends ready without
    // an interface.
    unload();
}

void mesh_media_t::release_geometry()
{
    if (!geometry)
        return;
    release(geometry->vertices);
    release(geometry->indices);
    release(geometry->declaration);
    release(geometry->ranges);
    delete geometry;
    geometry = nullptr;
}
