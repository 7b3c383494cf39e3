// An effect file parsed and its parts built; every accepted part is then
// evaluated at a few times and its geometry checked against its counts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "effect/effect_file.h"
#include "effect/effect_geometry.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/effect_fixtures.h"

namespace {

// A track must hold at least one key, and exactly one time and one value for each key. The
// evaluation loop below starts once all five tracks of a part have passed this.
template <typename Value>
void check_track(const key_track<Value>& track)
{
    if (track.count == 0 || track.count != track.times.size() || track.count != track.values.size())
        std::abort();
}

// As many of the largest domes as fit under the geometry cap, then a ring
// just large enough to pass it: 6 KB asking for 24 bytes too many. Every
// track block names more keys than the file holds, so that a mutation which
// brings the geometry under the cap is refused at the tracks rather than
// building 64 MB: inputs that do take a tenth of a second each, and held a
// libFuzzer run at a few hundred inputs a second.
std::vector<uint8_t> geometry_just_past_cap()
{
    effect_fixture_part dome;
    dome.type = 3;
    dome.segments = max_dome_vertices - 1;  // rings, each of one segment
    dome.dome_segments = 1;
    effect_part_header dome_header;
    dome_header.type = dome.type;
    dome_header.segments = dome.segments;
    dome_header.dome_segments = dome.dome_segments;
    const uint64_t dome_bytes = effect_part_geometry_bytes(dome_header);
    effect_fixture fixture;
    fixture.parts.assign(max_effect_geometry_bytes / dome_bytes, dome);
    const uint64_t left = max_effect_geometry_bytes - fixture.parts.size() * dome_bytes;
    effect_fixture_part ring;
    ring.type = 4;
    while (ring_vertex_count(ring.segments) * sizeof(effect_vertex) <= left)
        ++ring.segments;
    fixture.parts.push_back(ring);
    std::vector<uint8_t> file = build_effect_file(fixture);
    for (size_t part = 0; part < fixture.parts.size(); ++part)
        std::fill_n(file.begin() + long(effect_fixture_track_block_offset(fixture, part)), 4, uint8_t(0xFF));
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    effect_definition e;
    // A refused file must leave no parts behind, so a caller that ignores the result cannot pick
    // up a half-built effect.
    if (parse_effect_file(data, size, &e) != effect_file_check::accepted) {
        if (!e.parts.empty())
            std::abort();
        return 0;
    }
    for (effect_part_data& part : e.parts) {
        check_track(part.visibility);
        check_track(part.color);
        check_track(part.position);
        check_track(part.angle);
        check_track(part.size);
        if (part.kind == ring_band && part.ring_vertices.size() != ring_vertex_count(part.segment_count))
            std::abort();
        // The index list holds three corners per triangle, and each corner must name a vertex the
        // dome has.
        if (part.kind == dome) {
            if (part.dome_vertices.size() != part.vertex_count ||
                part.dome_indices.size() != size_t(part.triangle_count) * 3)
                std::abort();
            for (uint16_t i : part.dome_indices)
                if (i >= part.vertex_count)
                    std::abort();
        }
        // The times step forward, then back, then far outside on both sides, and end with no
        // number at all. The results are dropped, since the point is that evaluation copes with
        // them.
        for (float t : {0.0f, 150.0f, 50.0f, 1e6f, -1e6f, NAN}) {
            part.is_visible(t);
            part.get_color(t);
            D3DXVECTOR3 s;
            part.get_size(t, &s);
            D3DXMATRIX m;
            part.get_transform(t, &m);
        }
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    effect_fixture sample = sample_effect_fixture();
    std::vector<std::vector<uint8_t>> seeds = {build_effect_file(sample)};
    sample.long_header = false;
    sample.version = 0;
    seeds.push_back(build_effect_file(sample));
    effect_fixture small;
    effect_fixture_part ring;
    ring.type = 4;
    ring.segments = 3;
    ring.size = {{0, {2, 3, 4}}};
    small.parts = {ring};
    seeds.push_back(build_effect_file(small));
    seeds.push_back(geometry_just_past_cap());
    return seeds;
}
