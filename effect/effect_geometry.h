// The vertices of the two effect part kinds that carry geometry of their
// own, built in the effect's frame (+Y up) about the part's origin: the ring
// band, a band between two circles drawn as a triangle strip, and the dome,
// a hemisphere drawn as an indexed triangle list with 16-bit indices.
#pragma once

#include <cstdint>
#include <vector>

// Position and one texture coordinate pair (XYZ | TEX1), 20 bytes.
struct effect_vertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(effect_vertex) == 20, "effect vertices are 20 bytes");

// The module's own bound on a ring, as large as the largest dome: 2 (n + 1)
// = 65,536 vertices, 2n = 65,534 triangles, a count of 16 bits, in one
// static draw, and about 1.3 MB of vertices, so that no count made from n
// overflows and a small file cannot ask for a huge buffer. A strip uses no
// indices: no index width sets it.
constexpr uint32_t max_ring_segments = 32767;
constexpr uint32_t max_dome_vertices = 65536;

// Vertices of a ring band of n segments: 2 (n + 1).
constexpr uint64_t ring_vertex_count(uint32_t segments)
{
    return 2 * (uint64_t(segments) + 1);
}

// Whether a ring of this many segments can be built.
constexpr bool ring_segments_fit(uint32_t segments)
{
    return segments <= max_ring_segments;
}

// Whether a dome of R rings and S segments can be built: at least one of
// each and R x S + 1 vertices addressable with 16-bit indices, counted in 64
// bits (65,536 x 65,536 + 1 wraps to 1 in 32).
constexpr bool dome_fits(uint32_t rings, uint32_t segments)
{
    return rings >= 1 && segments >= 1 && uint64_t(rings) * segments + 1 <= max_dome_vertices;
}

// Pairs (top, bottom) at angle i x 2 pi / n, then a closing pair at the angle
// of pair 0. Disc mapping puts both circles on one ellipse about the texture
// centre, 0.15 across u and 0.5 across v; wrap mapping runs u from 0 to 1
// round the band (the closing pair at u = 1) and v from 0 (top) to 1
// (bottom). With n = 0 there is the single pair at angle 0, which draws
// nothing. False, with out untouched, when n is above max_ring_segments.
bool build_ring_geometry(float top_radius, float bottom_radius, float half_height, uint32_t segments,
                         bool disc_mapping, std::vector<effect_vertex>* out);

// Ring i (0 the equator) segment j at vertex i x S + j, the apex last; the
// texture is seen from above, the equator on the circle of radius 0.5 about
// its centre. Indices: for each band two triangles per segment, then the
// cap's fan to the apex. False, with both outputs untouched, when the dome
// does not fit.
bool build_dome_geometry(float radius, uint32_t rings, uint32_t segments, std::vector<effect_vertex>* vertices_out,
                         std::vector<uint16_t>* indices_out);

// Triangles of a dome that fits: (2R - 1) x S.
constexpr uint32_t dome_triangle_count(uint32_t rings, uint32_t segments)
{
    return (2 * rings - 1) * segments;
}
