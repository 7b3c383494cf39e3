// The portable build's device half of the mesh media: there is no device,
// so a mesh never gets geometry of its own and ends without an interface.
#include "model/mesh_media.h"

#include "platform/d3dx_buffer.h"

void mesh_media_t::finish() {}

void mesh_media_t::create_device_objects()
{
    if (source && skeleton)
        unload();
}

// Device objects cannot exist here; the range table can.
void mesh_media_t::release_geometry()
{
    if (!geometry)
        return;
    if (geometry->ranges)
        geometry->ranges->Release();
    delete geometry;
    geometry = nullptr;
}
