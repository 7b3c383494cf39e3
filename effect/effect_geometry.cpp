/*
 * Builds the vertex data of a ring strip and a dome triangle list in memory, without touching a
 * device. Both builders check their counts first, then size the caller's vectors and write every
 * element, so nothing from an earlier build survives. Both step an angle about +Y with its cosine
 * on x and its sine on z, so ring and dome segments run the same way round.
 */
#include "effect/effect_geometry.h"

#include <cmath>

namespace {

constexpr float full_turn = 6.2831855f;
constexpr float quarter_turn = 1.5707964f;

}  // namespace

bool build_ring_geometry(float top_radius, float bottom_radius, float half_height, uint32_t segments,
                         bool disc_mapping, std::vector<effect_vertex>* out)
{
    if (!ring_segments_fit(segments))
        return false;
    const uint32_t n = segments;
    std::vector<effect_vertex>& v = *out;
    v.resize(size_t(ring_vertex_count(n)));
    // n = 0 still writes pair 0, which the closing pair copies.
    const uint32_t written = n == 0 ? 1 : n;
    const float step = n == 0 ? 0.0f : full_turn / float(n);
    for (uint32_t i = 0; i < written; ++i) {
        const float theta = step * float(i);
        const float c = std::cos(theta), s = std::sin(theta);
        effect_vertex& top = v[2 * size_t(i)];
        effect_vertex& bottom = v[2 * size_t(i) + 1];
        top = {top_radius * c, half_height, top_radius * s, 0, 0};
        bottom = {bottom_radius * c, -half_height, bottom_radius * s, 0, 0};
        if (disc_mapping) {
            top.u = bottom.u = 0.5f + 0.15f * c;
            top.v = bottom.v = 0.5f + 0.5f * s;
        } else {
            top.u = bottom.u = n == 0 ? 0.0f : float(i) / float(n);
            top.v = 0;
            bottom.v = 1;
        }
    }
    if (n == 0)
        return true;
    // The closing pair is copied, not computed: the sine of a rounded full turn is not exactly 0,
    // and the seam would not meet. In wrap mapping its u becomes 1, so with n = 4 the last segment
    // runs from 0.75 to 1 instead of back to 0.
    effect_vertex* closing = &v[2 * size_t(n)];
    closing[0] = v[0];
    closing[1] = v[1];
    if (!disc_mapping)
        closing[0].u = closing[1].u = 1;
    return true;
}

bool build_dome_geometry(float radius, uint32_t rings, uint32_t segments, std::vector<effect_vertex>* vertices_out,
                         std::vector<uint16_t>* indices_out)
{
    if (!dome_fits(rings, segments))
        return false;
    const uint32_t R = rings, S = segments;
    std::vector<effect_vertex>& v = *vertices_out;
    v.resize(size_t(R) * S + 1);
    const float dphi = quarter_turn / float(R), dtheta = full_turn / float(S);
    for (uint32_t i = 0; i < R; ++i) {
        const float phi = float(i) * dphi;
        const float rho = radius * std::cos(phi), y = radius * std::sin(phi);
        // Dividing by the radius makes k independent of the dome's size: 0.5 at the equator, about
        // 0.354 at 45 degrees.
        const float k = rho * (1.0f / radius) * 0.5f;
        for (uint32_t j = 0; j < S; ++j) {
            const float theta = float(j) * dtheta;
            const float c = std::cos(theta), s = std::sin(theta);
            v[size_t(i) * S + j] = {rho * c, y, rho * s, 0.5f + k * c, 0.5f + k * s};
        }
    }
    v[size_t(R) * S] = {0, radius, 0, 0.5f, 0.5f};

    std::vector<uint16_t>& x = *indices_out;
    x.clear();
    x.reserve(size_t(dome_triangle_count(R, S)) * 3);
    auto add = [&x](uint32_t a, uint32_t b, uint32_t c) {
        // dome_fits holds R x S to 65535, so the apex, the highest index, survives the narrowing.
        x.push_back(uint16_t(a));
        x.push_back(uint16_t(b));
        x.push_back(uint16_t(c));
    };
    for (uint32_t i = 0; i + 1 < R; ++i)
        for (uint32_t j = 0; j < S; ++j) {
            // The last segment joins back to segment 0, so a ring needs no closing vertex.
            const uint32_t next = (j + 1) % S;
            const uint32_t a = i * S + j, b = i * S + next, c = (i + 1) * S + j, d = (i + 1) * S + next;
            add(a, b, c);
            add(c, b, d);
        }
    // With R = 1 the loop above adds nothing and this fan is the whole dome. For R = 2, S = 4 the
    // last triangle is 7, 4, 8.
    const uint32_t top = (R - 1) * S;
    for (uint32_t j = 0; j < S; ++j)
        add(top + j, top + (j + 1) % S, R * S);
    return true;
}
