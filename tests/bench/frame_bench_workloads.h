// The workloads of the frame benchmark. Each one is what a host submits to
// the module in a frame (its records, of one primitive kind, in one call)
// and what the ideal client draws for the same picture on screen (its own
// compact items, the vertices it writes for them and how it draws them).
//
// Adding a workload is one row in frame_bench_workloads() and its three
// functions. A picture workload writes its image file into the host folder
// in build, builds picture records naming it and the ideal client's
// textures from the same pixels, writes textured vertices (XYZRHW | DIFFUSE
// | TEX1, 28 bytes, of which the module's shared buffer takes 112 a
// picture) and sets its filter and address states in bind_ideal_states; the
// ideal client makes the textures when it binds the workload and binds one
// a run of items that share it.
#pragma once

#include "platform/d3d9_base.h"

#include <cstdint>
#include <vector>

class temp_folder;

// One item as the ideal client keeps it: a rectangle or a segment, its
// colours as Direct3D takes them, and for textured items a texture extent
// and which of the workload's textures it shows.
struct ideal_item {
    float x0, y0, x1, y1;
    D3DCOLOR colour0, colour1;
    float u1, v1;
    uint32_t texture;
};

// A texture the ideal client makes for itself from the pixels the module
// decodes from the same image, in the module's format.
struct ideal_texture {
    uint32_t width = 0, height = 0;
    D3DFORMAT format = D3DFMT_A4R4G4B4;
    std::vector<uint32_t> texels;  // row by row, values of the format
};

struct workload_data {
    std::vector<uint8_t> records;  // the host's records, back to back
    int32_t count = 0;
    std::vector<ideal_item> items;
    std::vector<ideal_texture> textures;  // none for untextured workloads
};

struct workload {
    const char* name;
    uint32_t kind;  // primitive kind handed to draw_primitives, screen space
    // Bytes the module writes into its shared vertex buffer per item: with
    // the buffer's size this gives the fewest draws a frame can take.
    uint32_t module_vertex_bytes;
    // Drawn as indexed quads over a quad index buffer, else as a line list.
    bool quads;
    // The ideal client's vertex format.
    DWORD ideal_fvf;
    uint32_t ideal_stride;
    uint32_t ideal_vertices_per_item;
    void (*build)(int32_t count, int width, int height, temp_folder& folder, workload_data& out);
    void (*write_ideal_vertices)(const ideal_item& item, void* out);
    // States the ideal client sets once for this workload.
    void (*bind_ideal_states)(IDirect3DDevice9* device);
};

const std::vector<workload>& frame_bench_workloads();
