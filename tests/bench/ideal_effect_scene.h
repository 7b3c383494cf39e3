// What the ideal client draws for a frame of placed effects: the draw
// records the module's effect part queues would make, already in the
// module's flush order (quads and billboards sorted by texture, static
// rings by geometry then texture, animated rings by texture), with the
// textures and ring geometry they use.
#pragma once

#include "platform/d3d9_base.h"

#include <cstdint>
#include <vector>

#include "effect/effect_geometry.h"
#include "platform/d3dx_math.h"
#include "tests/bench/frame_bench_workloads.h"

struct ideal_effect_record {
    D3DXMATRIX world;
    D3DCOLOR colour;      // the texture factor
    uint32_t texture;     // index into ideal_effect_scene::textures
    uint32_t blend_mode;  // 0: alpha-blended, writes depth; else additive
    uint32_t ring;        // rings: index into ideal_effect_scene::rings
    float size[3];        // animated rings: the size at the record's time
};

// A ring band's vertices as built in memory: drawn from a static buffer
// when baked, else scaled into the dynamic buffer each frame.
struct ideal_effect_ring {
    std::vector<effect_vertex> vertices;  // 2 (segments + 1)
    uint32_t segments = 0;
};

struct ideal_effect_scene {
    D3DXMATRIX view, projection;
    std::vector<ideal_texture> textures;
    std::vector<ideal_effect_ring> rings;
    std::vector<ideal_effect_record> quads;  // upright and flat quads and billboards
    std::vector<ideal_effect_record> static_rings;
    std::vector<ideal_effect_record> animated_rings;
};

// Puts each queue in the order the module's flush draws it.
void sort_ideal_effect_scene(ideal_effect_scene& scene);
