/*
 * Carries an effect from file bytes to drawable parts in steps that each consume what the one
 * before left. read fills file_data, parse moves the definitions into parts, create_device_objects
 * copies static geometry into device buffers and frees the arrays, and finish swaps names for
 * handles. A rejected file or a failed upload unloads the whole effect, after which part_count is
 * 0 and get_interface gives null. Bone tracks are looked up later, when map_bone is first asked
 * for them.
 */
#include "effect/effect_media.h"

#include <cstring>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "effect/effect_file.h"
#include "media/media_file_reading.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "model/animation_set.h"
#include "model/mesh.h"
#include "model/model_media_access.h"
#include "platform/com_release.h"
#include "platform/d3d9_base.h"
#include "platform/d3dx_buffer.h"

namespace {

// Swapping with an empty temporary gives the memory back; clear would keep the capacity.
template <typename item>
void free_vector(std::vector<item>& v)
{
    std::vector<item>().swap(v);
}

// Copies bytes into a whole locked buffer; false when the lock fails.
template <typename buffer>
bool fill_buffer(buffer* target, const void* bytes, uint32_t size)
{
    void* p = nullptr;
    if (FAILED(target->Lock(0, 0, &p, 0)) || !p)
        return false;
    // Nothing here checks size against the buffer, so callers must pass the byte count they
    // created it with.
    std::memcpy(p, bytes, size);
    target->Unlock();
    return true;
}

bool upload_vertices(gpu_t* gpu, const std::vector<effect_vertex>& vertices, D3DPOOL pool,
                     IDirect3DVertexBuffer9** out)
{
    // The narrowing is harmless within the geometry limits: 65,536 vertices of 20 bytes are
    // 1,310,720 bytes.
    const uint32_t bytes = uint32_t(vertices.size() * sizeof(effect_vertex));
    if (!gpu->create_vertex_buffer(bytes, D3DUSAGE_WRITEONLY, 0, pool, out) || !*out)
        return false;
    // If the lock fails the new buffer stays in *out, where the part owns it and releases it on
    // unload.
    return fill_buffer(*out, vertices.data(), bytes);
}

}  // namespace

media_t* create_effect_media(const char* name, uintptr_t)
{
    return new effect_media_t(name);
}

// The result is a device buffer for a static ring and an array of effect_vertex for an animated
// one, so a caller must ask is_static_ring before casting it.
void* _effect_part_t::get_ring_vertices()
{
    if (data.static_ring)
        return ring_vertex_buffer;
    return data.ring_vertices.empty() ? nullptr : data.ring_vertices.data();
}

// False means the mesh or animation set is not ready and the caller may ask again; a bone without
// a track is a success that gives bone_track_none.
bool _effect_part_t::map_bone(uint32_t bone, int32_t* out)
{
    if (bone_map.empty()) {
        mesh_t* m = acquire_model_mesh(mesh);
        if (!m)
            return false;
        bone_map.assign(m->get_bone_count(), bone_track_unknown);
    }
    // The caller keeps below the mesh's bone count; a bone past the map
    // (a mesh reloaded with fewer bones) has no track rather than a read
    // outside it.
    if (bone >= bone_map.size()) {
        *out = bone_track_none;
        return true;
    }
    if (bone_map[bone] != bone_track_unknown) {
        *out = bone_map[bone];
        return true;
    }
    // Both media must be at hand before anything is stored, or a bone asked for too early would be
    // remembered as having no track.
    mesh_t* m = acquire_model_mesh(mesh);
    auto* set = static_cast<animation_set_t*>(model_media.acquire(animation_set, false));
    if (!m || !set)
        return false;
    // Only the set's first animation is searched, and its track index is kept for the bone. A set
    // without animations gives bone_track_none.
    animation_t* first = set->get_animation_count() ? set->get_animation(0) : nullptr;
    mesh_bone_t* b = bone < m->get_bone_count() ? m->get_bone(bone) : nullptr;
    bone_map[bone] = first && b ? first->find_bone_track(b->get_name()) : bone_track_none;
    *out = bone_map[bone];
    return true;
}

void _effect_part_t::release_geometry()
{
    release_and_clear(ring_vertex_buffer);
    release_and_clear(dome_vertex_buffer);
    release_and_clear(dome_index_buffer);
    free_vector(data.ring_vertices);
    free_vector(data.dome_vertices);
    free_vector(data.dome_indices);
}

void effect_media_t::read()
{
    read_whole_media_file(name.c_str(), &file_data);
}

void effect_media_t::parse()
{
    if (!file_data)
        return;
    run_media_step(this, [this] {
        effect_definition definition;
        const effect_file_check check = parse_effect_file(static_cast<const uint8_t*>(file_data->GetBufferPointer()),
                                                          file_data->GetBufferSize(), &definition);
        // The parts hold copies of everything they need from the file.
        release_and_clear(file_data);
        if (check != effect_file_check::accepted) {
            unload();
            return;
        }
        length = definition.length;
        parameter = definition.parameter;
        const size_t n = definition.parts.size();
        // An accepted file without parts is no error, but the effect then has no interface and is
        // not drawn.
        if (n == 0)
            return;
        parts.reset(new _effect_part_t[n]);
        part_count = uint32_t(n);
        for (size_t i = 0; i < n; ++i)
            parts[i].data = std::move(definition.parts[i]);
    });
}

void effect_media_t::create_device_objects()
{
    if (!parts)
        return;
    run_media_step(this, [this] {
        // A failure may come after earlier parts got their buffers; unload releases those too.
        if (!upload_geometry())
            unload();
    });
}

bool effect_media_t::upload_geometry()
{
    gpu_t* gpu = current_gpu;
    if (!gpu)
        return false;
    const device_creation_settings* creation = gpu->get_creation_settings();
    // Software vertex processing reads vertices from system memory.
    const D3DPOOL pool = creation && creation->vertex_processing_mode == vertex_processing_software
                             ? D3DPOOL_SYSTEMMEM
                             : D3DPOOL_MANAGED;
    for (uint32_t i = 0; i < part_count; ++i) {
        _effect_part_t& part = parts[i];
        effect_part_data& data = part.data;
        if (data.kind == dome) {
            if (!upload_vertices(gpu, data.dome_vertices, pool, &part.dome_vertex_buffer))
                return false;
            // A dome of 8 rings and 16 segments has (2 x 8 - 1) x 16 = 240 triangles, so 720
            // indices and 1,440 bytes.
            const uint32_t bytes = uint32_t(data.dome_indices.size() * sizeof(uint16_t));
            if (!gpu->create_index_buffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, pool, &part.dome_index_buffer) ||
                !part.dome_index_buffer || !fill_buffer(part.dome_index_buffer, data.dome_indices.data(), bytes))
                return false;
            // From here the device buffers hold the only copy. Drawing still has the counts, which
            // are kept in vertex_count and triangle_count rather than taken from the arrays.
            free_vector(data.dome_vertices);
            free_vector(data.dome_indices);
        } else if (data.kind == ring_band && data.static_ring) {
            if (!upload_vertices(gpu, data.ring_vertices, pool, &part.ring_vertex_buffer))
                return false;
            free_vector(data.ring_vertices);
        }
        // An animated ring keeps its vertices in memory: they are scaled
        // into the dynamic buffer at every draw.
    }
    return true;
}

// Works once per parse, since each name is freed as soon as its handle is found. Parts other than
// animated meshes keep 0 for mesh and animation set.
void effect_media_t::finish()
{
    for (uint32_t i = 0; i < part_count; ++i) {
        _effect_part_t& part = parts[i];
        effect_part_data& data = part.data;
        part.texture = find_or_create_media(sprite_media_type, data.texture_name.c_str(), 0);
        std::string().swap(data.texture_name);
        if (data.kind == animated_mesh) {
            part.mesh = model_media.find(model_media_kind::mesh, data.mesh_name.c_str());
            part.animation_set = model_media.find(model_media_kind::animation_set, data.animation_set_name.c_str());
            std::string().swap(data.mesh_name);
            std::string().swap(data.animation_set_name);
        }
    }
}

void effect_media_t::unload()
{
    // Still held when unloading falls between read and parse.
    release_and_clear(file_data);
    // Each part releases its own buffers as it goes.
    parts.reset();
    // Must drop with the parts, because get_part and get_interface judge by this count alone.
    part_count = 0;
}

void effect_media_t::destroy()
{
    // The destructor does not release file_data, a raw pointer, so unload has to come first.
    unload();
    delete this;
}

void* effect_media_t::get_interface()
{
    // The cast selects the effect_t base before the pointer becomes void; a reader casting back to
    // effect_t would otherwise start from the address of the whole object.
    return part_count ? static_cast<effect_t*>(this) : nullptr;
}

float effect_media_t::get_parameter()
{
    float rate;
    // Copies the bits instead of converting the number: 0x3F800000 gives 1.0, where a cast would
    // give 1065353216.0.
    std::memcpy(&rate, &parameter, sizeof rate);
    return rate;
}
