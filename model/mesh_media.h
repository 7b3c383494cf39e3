// A mesh file as a media object: read through the host, parsed on the
// loader thread into a skeleton and the source arrays, turned into device
// geometry by the device step. Its mesh_t exists while both the skeleton
// and the geometry do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/media_object.h"
#include "model/mesh.h"
#include "model/mesh_file.h"
#include "model/mesh_geometry.h"

class mesh_media_t final : public media_t, public mesh_t {
public:
    explicit mesh_media_t(const char* media_name) : name(media_name) {}

    void read() override;
    void parse() override;
    void create_device_objects() override;
    void finish() override;
    void unload() override;
    void destroy() override;
    void* get_interface() override;
    // The geometry lives in managed or system memory.
    void on_device_lost() override {}

    uint32_t get_bone_count() override;
    mesh_bone_t* get_bone(uint32_t index) override;
    uint32_t get_skin_bone_count() override;
    uint32_t get_skin_bone(uint32_t skin_index) override;
    uint32_t get_socket_count() override;
    mesh_socket_t* get_socket(uint32_t index) override;
    uint32_t find_socket(const char* socket_name) override;
    IDirect3DVertexBuffer9* get_vertex_buffer() override { return geometry ? geometry->vertices : nullptr; }
    uint32_t get_vertex_stride() override { return geometry ? geometry->stride : 0; }
    IDirect3DIndexBuffer9* get_index_buffer() override { return geometry ? geometry->indices : nullptr; }
    uint32_t get_fvf() override { return geometry ? geometry->fvf : 0; }
    IDirect3DVertexDeclaration9* get_vertex_declaration() override
    {
        return geometry ? geometry->declaration : nullptr;
    }
    const void* get_ranges() override;
    uint32_t get_range_count() override { return geometry ? geometry->range_count : 0; }
    uint32_t get_palette_size() override { return geometry ? geometry->palette_size : 0; }
    uint32_t get_max_influences() override { return geometry ? geometry->max_influences : 0; }
    uint32_t get_range_influences(uint32_t index) override;

    std::string name;
    // The whole file, from read to parse.
    ID3DXBuffer* file_data = nullptr;
    // From parse until the geometry is built from it.
    std::unique_ptr<mesh_source> source;
    // From parse until unload.
    std::unique_ptr<mesh_skeleton> skeleton;
    // From the device step until unload.
    mesh_geometry* geometry = nullptr;
    // Names find_socket appended sockets for, in order. Kept across unload
    // and appended again after each parse: callers keep socket indices, and
    // a reload must not hide an attachment or move it to another bone.
    std::vector<std::string> appended_sockets;

private:
    ~mesh_media_t() = default;
    // Releases the device objects and frees the geometry.
    void release_geometry();
};

media_t* create_mesh_media(const char* name, uintptr_t arg);

// Runs once when the mesh type registers, after the device exists; true
// accepts the type.
bool init_mesh_media_type();
