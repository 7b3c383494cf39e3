/*
 * Turns the bytes of an effect file into parts ready for use, in two passes. The layout pass walks
 * the file once, checks each size against the bytes left, copies the part headers and records
 * where each key track lies. The build pass then decodes those tracks and generates ring and dome
 * geometry, relying on the bounds already proven. Track spans point into the caller's bytes, so
 * these must stay alive until the parts are built. The first failed check ends the load with its
 * reason.
 */
#include "effect/effect_file.h"

#include <cstring>

namespace {

uint32_t read_u32(const uint8_t* p)
{
    // Assembled byte by byte: fields are little-endian and may lie at unaligned addresses, since
    // the parts follow each other without padding.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float read_f32(const uint8_t* p)
{
    const uint32_t bits = read_u32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string read_name(const uint8_t* p, size_t field)
{
    // The search stops at the field's end, so a name that fills its field without a zero is taken
    // whole.
    const void* end = std::memchr(p, 0, field);
    return std::string(reinterpret_cast<const char*>(p),
                       end ? size_t(static_cast<const uint8_t*>(end) - p) : field);
}

// Does no bounds checks: the caller must have 144 bytes at p, or 440 when the first byte is the
// mesh type.
effect_part_header read_part_header(const uint8_t* p)
{
    effect_part_header h;
    h.type = p[0x00];
    h.brightness = int8_t(p[0x01]);
    for (int k = 0; k < 3; ++k)
        h.base_position[k] = read_f32(p + 0x24 + 4 * k);
    h.width = read_f32(p + 0x30);
    h.height = read_f32(p + 0x34);
    h.depth = read_f32(p + 0x38);
    h.segments = read_u32(p + 0x3C);
    h.dome_segments = read_u32(p + 0x40);
    h.texture_name = read_name(p + 0x44, effect_texture_name_size);
    h.ring_mapping = p[0x84];
    h.blend_mode = p[0x85];
    h.frame_rate_scale = read_f32(p + 0x88);
    h.first_frame = read_u32(p + 0x8C);
    // These names lie beyond the 144 bytes of an ordinary header; for other types the same offsets
    // fall into the next part or the track blocks.
    if (h.type == effect_mesh_part_type) {
        h.mesh_name = read_name(p + 0x90, effect_mesh_name_size);
        h.animation_set_name = read_name(p + 0x130, effect_animation_name_size);
    }
    return h;
}

// Keys of one track as the file holds them, values converted by `convert`
// from their bytes; the arrays sized once to the count.
template <typename Value, typename Convert>
void fill_track(key_track<Value>& track, const effect_track_span& span, uint32_t value_size, Convert convert)
{
    // The span must already be checked against the file, as the count is trusted here for both
    // sizing and reading.
    track.times.resize(span.count);
    track.values.resize(span.count);
    for (uint32_t i = 0; i < span.count; ++i) {
        track.times[i] = int32_t(read_u32(span.times + size_t(4) * i));
        track.values[i] = convert(span.values + size_t(value_size) * i);
    }
    track.normalize();
}

D3DXVECTOR3 read_vector(const uint8_t* p)
{
    return D3DXVECTOR3(read_f32(p), read_f32(p + 4), read_f32(p + 8));
}

float clamp_unit(float x)
{
    // NaN fails both tests and becomes 0, like a colour channel byte.
    if (!(x > 0))
        return 0;
    return x < 1 ? x : 1;
}

}  // namespace

// Computed in 64 bits from the header alone, so the layout pass can add up the cost of a file
// before any geometry is allocated.
uint64_t effect_part_geometry_bytes(const effect_part_header& header)
{
    switch (effect_part_kind_from_type(header.type)) {
    case ring_band:
        return ring_segments_fit(header.segments) ? ring_vertex_count(header.segments) * sizeof(effect_vertex) : 0;
    case dome:
        if (!dome_fits(header.segments, header.dome_segments))
            return 0;
        // A dome has one vertex per ring and segment plus a single extra one, and three 16-bit
        // indices per triangle.
        return (uint64_t(header.segments) * header.dome_segments + 1) * sizeof(effect_vertex) +
               uint64_t(dome_triangle_count(header.segments, header.dome_segments)) * 3 * sizeof(uint16_t);
    default:
        return 0;
    }
}

// The result is reset first and filled only on success, so a refusal leaves an empty layout. Its
// track spans point into data and are valid only as long as that buffer.
effect_file_check parse_effect_file_layout(const uint8_t* data, size_t size, effect_file_layout* out)
{
    *out = effect_file_layout();
    if (!data || size == 0)
        return effect_file_check::no_data;
    if (size < 4)
        return effect_file_check::short_header;
    // All four bytes are compared, including the zero that ends the short magic.
    const bool short_magic = std::memcmp(data, "3de\0", 4) == 0;
    const bool long_magic = std::memcmp(data, "a3de", 4) == 0;
    if (!short_magic && !long_magic)
        return effect_file_check::bad_magic;
    const size_t header_size = long_magic ? effect_file_long_header_size : effect_file_header_size;
    if (size < header_size)
        return effect_file_check::short_header;
    const uint32_t version = read_u32(data + 0x04);
    // Short files must carry version 0; long ones may carry 0 to 3.
    if (short_magic ? version != 0 : version > 3)
        return effect_file_check::bad_version;
    const uint32_t n = read_u32(data + 0x08);

    // Every header is at least 144 bytes and every block 24: a count the
    // rest of the file cannot hold is refused before anything is sized.
    size_t at = header_size;
    // For example, a 1000-byte file with the short header has 968 bytes left, room for at most 5
    // parts at 168 bytes each.
    if (uint64_t(n) * (effect_part_header_size + effect_track_block_head_size) > size - at)
        return effect_file_check::short_parts;

    effect_file_layout layout;
    layout.long_header = long_magic;
    layout.version = version;
    layout.length = float(read_u32(data + 0x0C));
    layout.parameter = read_u32(data + 0x10);
    layout.headers.reserve(n);
    uint64_t geometry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The count check assumed the smallest headers. Longer mesh headers can use up the file
        // sooner, and the type byte must not be read past its end.
        if (at >= size)
            return effect_file_check::short_parts;
        const uint32_t header_bytes =
            data[at] == effect_mesh_part_type ? effect_mesh_part_header_size : effect_part_header_size;
        // Compared with the remainder rather than by adding to the offset, which could wrap. The
        // offset never passes size, so the subtraction cannot go below zero.
        if (header_bytes > size - at)
            return effect_file_check::short_parts;
        layout.headers.push_back(read_part_header(data + at));
        at += header_bytes;
        const effect_part_header& h = layout.headers.back();
        const effect_part_kind kind = effect_part_kind_from_type(h.type);
        if (kind == ring_band && !ring_segments_fit(h.segments))
            return effect_file_check::bad_ring;
        if (kind == dome && !dome_fits(h.segments, h.dome_segments))
            return effect_file_check::bad_dome;
        geometry += effect_part_geometry_bytes(h);
        // Tested after each part, so the sum stops growing as soon as it passes the limit.
        if (geometry > max_effect_geometry_bytes)
            return effect_file_check::too_much_geometry;
    }

    layout.tracks.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (effect_track_block_head_size > size - at)
            return effect_file_check::short_tracks;
        uint32_t counts[effect_track_count];
        uint64_t body = 0;
        for (uint32_t k = 0; k < effect_track_count; ++k) {
            counts[k] = read_u32(data + at + 4 * k);
            // Each key costs its value plus a 4-byte time: two position keys take 2 * (12 + 4) =
            // 32 bytes. Six 32-bit counts at 16 bytes or less stay far below the 64-bit range.
            body += uint64_t(counts[k]) * (effect_track_value_size[k] + 4);
        }
        at += effect_track_block_head_size;
        // This one test covers all six tracks, so the loop below can advance without checking
        // again.
        if (body > size - at)
            return effect_file_check::short_tracks;
        for (uint32_t k = 0; k < effect_track_count; ++k) {
            effect_track_span& span = layout.tracks[i].tracks[k];
            span.count = counts[k];
            // All values of a track come first and then all its times, not key by key.
            span.values = data + at;
            at += size_t(counts[k]) * effect_track_value_size[k];
            span.times = data + at;
            at += size_t(counts[k]) * 4;
        }
    }
    *out = std::move(layout);
    return effect_file_check::accepted;
}

effect_file_check build_effect_part(const effect_part_header& header, const effect_track_set& tracks,
                                    effect_part_data* out)
{
    effect_part_data& part = *out;
    part.kind = effect_part_kind_from_type(header.type);
    part.blend_mode = header.blend_mode;

    part.visibility.default_value = 1;
    fill_track(part.visibility, tracks.tracks[visibility_track], 4, read_u32);

    // Brightness shifts the halved colour; the key normalisation adds at
    // time 0 is shifted too, which is why it is added first.
    part.color.default_value = D3DXVECTOR4(1, 1, 1, 1);
    // The packed colour is A8R8G8B8, unpacked as red, green, blue, alpha into x, y, z, w.
    fill_track(part.color, tracks.tracks[colour_track_index], 4, [](const uint8_t* p) {
        const uint32_t v = read_u32(p);
        const float unit = 0.003921568859f;
        return D3DXVECTOR4(float((v >> 16) & 0xFF) * unit, float((v >> 8) & 0xFF) * unit, float(v & 0xFF) * unit,
                           float(v >> 24) * unit);
    });
    // The signed byte is divided by 256, giving -0.5 to just under 0.5. A brightness of 64 adds
    // 0.25, so a full channel becomes 0.5 + 0.25 = 0.75. Alpha is left alone.
    const float brightness = float(header.brightness) * 0.00390625f;
    for (D3DXVECTOR4& c : part.color.values) {
        c.x = clamp_unit(c.x * 0.5f + brightness);
        c.y = clamp_unit(c.y * 0.5f + brightness);
        c.z = clamp_unit(c.z * 0.5f + brightness);
    }
    part.color.normalize();

    part.size.default_value = D3DXVECTOR3(1, 1, 1);
    fill_track(part.size, tracks.tracks[size_track], 12, read_vector);
    // Quads store half extents: a size key of 1 with a header width of 10 becomes 5. Other kinds
    // keep their raw size keys here.
    if (part.kind == upright_quad || part.kind == flat_quad || part.kind == billboard)
        for (D3DXVECTOR3& s : part.size.values) {
            s.x *= header.width * 0.5f;
            s.y *= header.height * 0.5f;
        }

    part.angle.default_value = 0;
    fill_track(part.angle, tracks.tracks[angle_track], 4, read_f32);

    part.position.default_value = D3DXVECTOR3(0, 0, 0);
    fill_track(part.position, tracks.tracks[position_track], 12, read_vector);
    const D3DXVECTOR3 base(header.base_position[0], header.base_position[1], header.base_position[2]);
    // The track was normalised by fill_track, so a key added there at time 0 is moved by the base
    // position as well.
    for (D3DXVECTOR3& p : part.position.values)
        p += base;
    part.position.normalize();

    part.texture_name = header.texture_name;
    part.frame_rate_scale = header.frame_rate_scale;
    part.first_frame = header.first_frame;

    switch (part.kind) {
    case animated_mesh:
        part.mesh_name = header.mesh_name;
        part.animation_set_name = header.animation_set_name;
        break;
    case dome:
        // The build can still refuse a dome here, and the counts below are set only once its
        // geometry exists.
        if (!build_dome_geometry(header.width, header.segments, header.dome_segments, &part.dome_vertices,
                                 &part.dome_indices))
            return effect_file_check::bad_dome;
        part.vertex_count = header.segments * header.dome_segments + 1;
        part.triangle_count = dome_triangle_count(header.segments, header.dome_segments);
        break;
    case ring_band: {
        part.segment_count = header.segments;
        const bool disc = header.ring_mapping == effect_disc_mapping;
        bool built;
        // A single key means the size never changes over time, so it can go into the vertices: a
        // key of 2 on x with a width of 10 bakes a width of 20.
        if (part.size.count == 1) {
            // Baked once at its only size; the draw then has nothing to scale.
            part.static_ring = true;
            const D3DXVECTOR3 s = part.size.lerp(0.0f);
            built = build_ring_geometry(s.x * header.width, s.y * header.height, s.z * header.depth * 0.5f,
                                        header.segments, disc, &part.ring_vertices);
            // The key is dropped so that the baked size is not applied a second time when drawing.
            part.size.times.clear();
            part.size.values.clear();
            part.size.normalize();
        } else {
            part.static_ring = false;
            // With several size keys the ring is built from the header's dimensions only, and the
            // track is kept to scale it over time.
            built = build_ring_geometry(header.width, header.height, header.depth * 0.5f, header.segments, disc,
                                        &part.ring_vertices);
        }
        if (!built)
            return effect_file_check::bad_ring;
        break;
    }
    default:
        break;
    }
    return effect_file_check::accepted;
}

effect_file_check parse_effect_file(const uint8_t* data, size_t size, effect_definition* out)
{
    // Old parts go first, so a refusal at any later point leaves none behind.
    out->parts.clear();
    effect_file_layout layout;
    effect_file_check check = parse_effect_file_layout(data, size, &layout);
    if (check != effect_file_check::accepted)
        return check;
    // Set as soon as the layout is accepted, so length and parameter may be new even if a part is
    // refused afterwards.
    out->length = layout.length;
    out->parameter = layout.parameter;
    // Sized once; each part is filled where it lies.
    std::vector<effect_part_data> parts(layout.headers.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        check = build_effect_part(layout.headers[i], layout.tracks[i], &parts[i]);
        if (check != effect_file_check::accepted)
            return check;
    }
    // Handed over only when every part has been built; a refusal above discards the local list
    // whole.
    out->parts = std::move(parts);
    return effect_file_check::accepted;
}
