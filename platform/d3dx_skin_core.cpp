/*
 * Turns bone weights and a plain-array mesh into a new mesh whose vertices carry blend data. Both
 * conversions take the same path: vertex_influences turns the per-bone lists into a per-vertex
 * table, group_faces assigns each face to a combination within a bone limit, and lay_out sorts the
 * faces, copies the vertices and calls a lambda for the blend bytes. The forms differ in that
 * limit and in the lambda. Checks on the source come first, because the later steps index by its
 * vertex numbers without testing them again.
 */
#include "platform/d3dx_skin_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>

#include "platform/d3dx_fvf.h"

// Each bone starts with empty lists, so a bone that is never set simply influences nothing.
skin_influences::skin_influences(uint32_t vertex_count, uint32_t bone_count)
    : vertex_count_(vertex_count), bones_(bone_count)
{
}

// Stores the weights as given, with zero, non-finite and repeated entries included;
// vertex_influences does the filtering.
HRESULT skin_influences::set_bone_influence(uint32_t bone, uint32_t count, const DWORD* vertices,
                                            const float* weights)
{
    // Null arrays are accepted when count is 0, which clears the bone.
    if (bone >= bones_.size() || (count && (!vertices || !weights))) return D3DERR_INVALIDCALL;
    // Every vertex is checked before anything is stored, since vertex_influences uses these
    // numbers as indices unchecked.
    for (uint32_t i = 0; i < count; ++i)
        if (vertices[i] >= vertex_count_) return D3DERR_INVALIDCALL;
    try {
        // Both copies are made before the swaps, which cannot throw, so running out of memory
        // leaves the old lists in place and the two lists stay equally long.
        std::vector<uint32_t> v(vertices, vertices + count);
        std::vector<float> w(weights, weights + count);
        bones_[bone].vertices.swap(v);
        bones_[bone].weights.swap(w);
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

uint32_t skin_influences::influence_count(uint32_t bone) const
{
    // Counts the stored entries, so zero weights and repeats are included here though the table
    // drops or merges them.
    return bone < bones_.size() ? uint32_t(bones_[bone].vertices.size()) : 0;
}

// A counting sort from per-bone to per-vertex order, followed by a pass that merges repeats and
// normalises.
vertex_influence_table vertex_influences(const skin_influences& skin)
{
    const uint32_t n = skin.vertex_count();
    vertex_influence_table table;
    // Counts go one place to the right, so the running sum turns them into start offsets: counts
    // 2, 0, 1 are stored as 0, 2, 0, 1 and become 0, 2, 2, 3.
    table.first.assign(size_t(n) + 1, 0);
    // Bones in order, so each vertex's entries come out in bone order; a
    // repeat of the bone just before adds to it.
    for (uint32_t b = 0; b < skin.bone_count(); ++b) {
        const auto& w = skin.weights(b);
        for (size_t i = 0; i < w.size(); ++i)
            if (std::isfinite(w[i]) && w[i] > 0.0f) ++table.first[skin.vertices(b)[i] + 1];
    }
    for (uint32_t v = 0; v < n; ++v)
        table.first[v + 1] += table.first[v];
    std::vector<vertex_influence> raw(table.first[n]);
    // A write cursor for each vertex, kept apart from first because the merge pass still needs the
    // offsets.
    std::vector<uint32_t> fill(table.first.begin(), table.first.end() - 1);
    for (uint32_t b = 0; b < skin.bone_count(); ++b) {
        const auto& w = skin.weights(b);
        // The weight test must match the one in the counting pass, or the cursors would run into
        // the next vertex's entries.
        for (size_t i = 0; i < w.size(); ++i)
            if (std::isfinite(w[i]) && w[i] > 0.0f) raw[fill[skin.vertices(b)[i]]++] = {b, w[i]};
    }
    table.entries.reserve(raw.size());
    // Merging can shrink the list, so the offsets are built anew instead of reusing those into
    // raw.
    std::vector<uint32_t> first(size_t(n) + 1, 0);
    // Sums are kept in double, so adding large finite floats does not overflow to infinity before
    // the division.
    std::vector<double> sums;
    for (uint32_t v = 0; v < n; ++v) {
        first[v] = uint32_t(table.entries.size());
        sums.clear();
        for (uint32_t i = table.first[v]; i < table.first[v + 1]; ++i) {
            // The size test keeps a vertex's first entry from merging into the previous vertex's
            // last one. Raw entries bone 2 weight 1, bone 2 weight 1, bone 5 weight 2 give sums 2
            // and 2, hence weights 0.5 and 0.5.
            if (table.entries.size() > first[v] && table.entries.back().bone == raw[i].bone)
                sums.back() += raw[i].weight;
            else {
                table.entries.push_back(raw[i]);
                sums.push_back(raw[i].weight);
            }
        }
        double total = 0;
        for (double s : sums)
            total += s;
        // A vertex without influences has a total of 0, but also no sums, so the division is not
        // reached.
        for (size_t k = 0; k < sums.size(); ++k)
            table.entries[first[v] + k].weight = float(sums[k] / total);
    }
    first[n] = uint32_t(table.entries.size());
    table.first.swap(first);
    return table;
}

uint32_t max_vertex_influences(const vertex_influence_table& table)
{
    uint32_t most = 0;
    // Written as v + 1 < size so that an empty table gives 0 instead of wrapping around.
    for (size_t v = 0; v + 1 < table.first.size(); ++v)
        most = std::max(most, table.first[v + 1] - table.first[v]);
    return most;
}

namespace {

// The distinct bones of a face's corners, sorted, at most 12.
struct face_bones {
    uint32_t count = 0;
    // Left uninitialised; only the first count elements may be read.
    uint32_t bones[12];
};

face_bones bones_of_face(const vertex_influence_table& table, const mesh_arrays& mesh, uint32_t face)
{
    face_bones out;
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t v = mesh_index(mesh, size_t(face) * 3 + c);
        // A vertex may have more than 4 influences; only 12 slots are kept,
        // which is enough to know a face is past any limit.
        for (uint32_t i = table.first[v]; i < table.first[v + 1]; ++i) {
            const uint32_t b = table.entries[i].bone;
            if (std::find(out.bones, out.bones + out.count, b) == out.bones + out.count && out.count < 12)
                out.bones[out.count++] = b;
        }
    }
    // Sorting makes the order in which a face adds bones to a combination independent of its
    // corner order.
    std::sort(out.bones, out.bones + out.count);
    return out;
}

// face_combination[f] is an index into combinations for source face f.
struct grouping {
    std::vector<skinned_mesh::combination> combinations;
    std::vector<uint32_t> face_combination;
};

// Faces of each attribute (attributes ascending) go into the first of that
// attribute's combinations whose bones, with the face's, fit `capacity`.
bool group_faces(const vertex_influence_table& table, const mesh_arrays& mesh, uint32_t capacity, grouping& out)
{
    // The map's ascending key order is what puts the attributes in order when the combinations are
    // renumbered below.
    std::map<uint32_t, std::vector<uint32_t>> by_attribute;  // attribute -> its combinations
    std::vector<uint32_t> attribute_order;
    out.face_combination.assign(mesh.face_count, 0);
    std::vector<skinned_mesh::combination>& combos = out.combinations;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const face_bones fb = bones_of_face(table, mesh, f);
        // A face is not split, so one with more bones than the capacity fails the whole grouping.
        if (fb.count > capacity) return false;
        auto& list = by_attribute[mesh.attributes[f]];
        // The marker serves here as "no combination found yet", not as a bone.
        uint32_t chosen = unused_bone;
        for (uint32_t c : list) {
            auto& bones = combos[c].bones;
            // Size of the union of both bone sets. With capacity 4, a combination of bones 1, 2, 3
            // accepts a face using 2, 3, 4 (union 4) but not one using 4, 5 (union 5).
            uint32_t merged = uint32_t(bones.size());
            for (uint32_t i = 0; i < fb.count; ++i)
                if (std::find(bones.begin(), bones.end(), fb.bones[i]) == bones.end()) ++merged;
            if (merged <= capacity) {
                chosen = c;
                break;
            }
        }
        if (chosen == unused_bone) {
            chosen = uint32_t(combos.size());
            // The face and vertex ranges stay 0 until lay_out knows the final order.
            combos.push_back({mesh.attributes[f], 0, 0, 0, 0, {}});
            list.push_back(chosen);
        }
        auto& bones = combos[chosen].bones;
        // New bones are appended, so the slots of bones already in the combination do not move.
        for (uint32_t i = 0; i < fb.count; ++i)
            if (std::find(bones.begin(), bones.end(), fb.bones[i]) == bones.end()) bones.push_back(fb.bones[i]);
        out.face_combination[f] = chosen;
    }
    // Renumber the combinations attribute by attribute.
    std::vector<uint32_t> renumber(combos.size());
    // Combinations were created in face order. If faces with attributes 1, 0 created combinations
    // 0 and 1, renumber becomes 1, 0 and the faces are pointed at the new numbers.
    std::vector<skinned_mesh::combination> ordered;
    ordered.reserve(combos.size());
    for (auto& [attribute, list] : by_attribute)
        for (uint32_t c : list) {
            renumber[c] = uint32_t(ordered.size());
            ordered.push_back(std::move(combos[c]));
        }
    combos.swap(ordered);
    for (uint32_t& c : out.face_combination)
        c = renumber[c];
    return true;
}

// Accepts only vertices that begin with a plain 12-byte position, because lay_out splits each
// vertex at that offset. The size computed from the FVF must equal the stride, or the new format
// would misdescribe the copied bytes.
bool source_fits(const mesh_arrays& source, DWORD source_fvf)
{
    return (source_fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ &&
           !(source_fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) &&
           D3DXGetFVFVertexSize(source_fvf) == source.stride && source.stride >= 12 &&
           mesh_indices_in_range(source);
}

// XYZB1 to XYZB5 are 2 apart, so 3 betas give XYZB1 + 4, which is XYZB3. Zero betas need their own
// case because XYZRHW lies between XYZ and XYZB1.
DWORD blend_position(uint32_t betas) { return betas == 0 ? D3DFVF_XYZ : D3DFVF_XYZB1 + 2 * (betas - 1); }

// Lays the faces out combination by combination, copying each
// combination's vertices; write_blend fills the blend bytes of one vertex.
template <typename write_blend_t>
HRESULT lay_out(const mesh_arrays& source, DWORD fvf, uint32_t blend_bytes, grouping& groups, skinned_mesh* out,
                write_blend_t write_blend)
{
    // Built in a local and moved out at the end, so an exception leaves *out as it was.
    skinned_mesh result;
    result.fvf = fvf;
    result.stride = source.stride + blend_bytes;
    const uint32_t faces = source.face_count;
    std::vector<uint32_t> face_order(faces);
    {
        std::vector<uint32_t> start(groups.combinations.size() + 1, 0);
        for (uint32_t f = 0; f < faces; ++f)
            ++start[groups.face_combination[f] + 1];
        // When c is reached, start[c] is already an offset while start[c + 1] is still a plain
        // count, so both must be read before the addition. Counts 3 and 2 give ranges starting at
        // 0 and 3.
        for (size_t c = 0; c < groups.combinations.size(); ++c) {
            groups.combinations[c].face_start = start[c];
            groups.combinations[c].face_count = start[c + 1];
            start[c + 1] += start[c];
        }
        // The offsets now serve as write cursors. Faces are visited in source order and keep that
        // order within their combination.
        for (uint32_t f = 0; f < faces; ++f)
            face_order[start[groups.face_combination[f]]++] = f;
    }
    result.indices.resize(size_t(faces) * 3);
    result.attributes.resize(faces);
    // stamp[v] is the last combination that copied vertex v and copy[v] is where that copy went.
    // Comparing with c saves clearing the arrays for each combination; a vertex used by two
    // combinations is copied twice.
    std::vector<uint32_t> stamp(source.vertex_count, unused_bone);
    std::vector<uint32_t> copy(source.vertex_count, 0);
    for (uint32_t c = 0; c < groups.combinations.size(); ++c) {
        auto& combo = groups.combinations[c];
        combo.vertex_start = uint32_t(result.vertex_remap.size());
        for (uint32_t nf = combo.face_start; nf < combo.face_start + combo.face_count; ++nf) {
            const uint32_t f = face_order[nf];
            result.attributes[nf] = c;
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t v = mesh_index(source, size_t(f) * 3 + k);
                if (stamp[v] != c) {
                    stamp[v] = c;
                    copy[v] = uint32_t(result.vertex_remap.size());
                    result.vertex_remap.push_back(v);
                }
                result.indices[size_t(nf) * 3 + k] = copy[v];
            }
        }
        combo.vertex_count = uint32_t(result.vertex_remap.size()) - combo.vertex_start;
    }
    const size_t new_vertices = result.vertex_remap.size();
    result.vertices.assign(new_vertices * result.stride, 0);
    // Vertex ranges follow one another without gaps, so c only moves forward as nv grows.
    for (size_t nv = 0, c = 0; nv < new_vertices; ++nv) {
        while (nv >= size_t(groups.combinations[c].vertex_start) + groups.combinations[c].vertex_count)
            ++c;
        const uint8_t* from = source.vertices + size_t(result.vertex_remap[nv]) * source.stride;
        uint8_t* to = result.vertices.data() + nv * result.stride;
        // Blend data goes between the position and the rest. With a 32-byte source and 8 blend
        // bytes, the remaining 20 bytes move from offset 12 to 20 and the stride becomes 40.
        std::memcpy(to, from, 12);
        write_blend(to + 12, result.vertex_remap[nv], groups.combinations[c]);
        std::memcpy(to + 12 + blend_bytes, from + 12, source.stride - 12);
    }
    result.face_remap = std::move(face_order);
    result.combinations = std::move(groups.combinations);
    *out = std::move(result);
    return D3D_OK;
}

}  // namespace

uint32_t max_face_influences(const vertex_influence_table& table, const mesh_arrays& mesh)
{
    uint32_t most = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f)
        most = std::max(most, bones_of_face(table, mesh, f).count);
    return most;
}

HRESULT convert_to_blended(const skin_influences& skin, const mesh_arrays& source, DWORD source_fvf,
                           skinned_mesh* out)
{
    if (!out || skin.vertex_count() != source.vertex_count || !source_fits(source, source_fvf))
        return D3DERR_INVALIDCALL;
    try {
        const vertex_influence_table table = vertex_influences(skin);
        // At least 1, so that most - 1 cannot wrap when no vertex has an influence.
        const uint32_t most = std::max(1u, max_face_influences(table, source));
        if (most > 5) return D3DERR_INVALIDCALL;
        grouping groups;
        if (!group_faces(table, source, most, groups)) return D3DERR_INVALIDCALL;
        // Padding waits until grouping is done, since group_faces would count the filler as bones.
        for (auto& combo : groups.combinations)
            combo.bones.resize(most, unused_bone);
        const uint32_t betas = most - 1;
        const DWORD fvf = (source_fvf & ~DWORD(D3DFVF_POSITION_MASK)) | blend_position(betas);
        // Weights follow the combination's slots. With bones 3, 7, 9 and a vertex weighted 0.25 to
        // bone 3 and 0.75 to bone 9, 0.25 and 0 are stored, and the last slot's 0.75 is what
        // remains to 1.
        HRESULT hr = lay_out(source, fvf, betas * 4, groups, out,
                             [&](uint8_t* to, uint32_t v, const skinned_mesh::combination& combo) {
                                 const uint32_t begin = table.first[v], end = table.first[v + 1];
                                 for (uint32_t j = 0; j < betas; ++j) {
                                     float w = 0.0f;
                                     if (begin == end)
                                         w = j == 0 ? 1.0f : 0.0f;
                                     else
                                         for (uint32_t i = begin; i < end; ++i)
                                             if (table.entries[i].bone == combo.bones[j]) w = table.entries[i].weight;
                                     std::memcpy(to + 4 * j, &w, 4);
                                 }
                             });
        if (SUCCEEDED(hr)) {
            // Set after lay_out, which replaces the whole of *out.
            out->max_influences = most;
            out->slots = most;
        }
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        // A vector throws length_error when asked for more than it can ever hold; callers see it
        // as lack of memory.
        return E_OUTOFMEMORY;
    }
}

HRESULT convert_to_indexed_blended(const skin_influences& skin, const mesh_arrays& source, DWORD source_fvf,
                                   uint32_t palette_size, skinned_mesh* out)
{
    if (!out || palette_size == 0 || skin.vertex_count() != source.vertex_count || !source_fits(source, source_fvf))
        return D3DERR_INVALIDCALL;
    try {
        const vertex_influence_table table = vertex_influences(skin);
        const uint32_t most = std::max(1u, max_vertex_influences(table));
        // Four is what the index bytes can hold. It also bounds a face to 3 * 4 = 12 bones, so
        // bones_of_face drops none here.
        if (most > 4) return D3DERR_INVALIDCALL;
        // Index bytes name at most 256 slots, however large the palette.
        grouping groups;
        if (!group_faces(table, source, std::min(palette_size, 256u), groups)) return D3DERR_INVALIDCALL;
        for (auto& combo : groups.combinations)
            combo.bones.resize(palette_size, unused_bone);
        // The four index bytes count as the last beta: with most = 3 there are two floats and one
        // group of bytes, 12 bytes in all, matching XYZB3.
        const DWORD fvf =
            (source_fvf & ~DWORD(D3DFVF_POSITION_MASK)) | blend_position(most) | D3DFVF_LASTBETA_UBYTE4;
        HRESULT hr = lay_out(source, fvf, most * 4, groups, out,
                             [&](uint8_t* to, uint32_t v, const skinned_mesh::combination& combo) {
                                 const uint32_t begin = table.first[v], end = table.first[v + 1];
                                 uint8_t slot_bytes[4] = {0, 0, 0, 0};
                                 // Weights follow the vertex's own influence order, and the bytes
                                 // map them to slots. With most = 2, palette 4, 9, 2 and weights
                                 // 0.25 for bone 2 and 0.75 for bone 9, this stores 0.25 and bytes
                                 // 2, 1, 0, 0. Weights not written stay 0 from lay_out's zero
                                 // fill.
                                 for (uint32_t i = begin; i < end; ++i) {
                                     const auto& influence = table.entries[i];
                                     if (i - begin < most - 1) std::memcpy(to + 4 * (i - begin), &influence.weight, 4);
                                     // The bone is found because grouping merged the bones of each
                                     // face's corners into its combination; its slot is below 256,
                                     // so it fits a byte.
                                     const auto at = std::find(combo.bones.begin(), combo.bones.end(), influence.bone);
                                     slot_bytes[i - begin] = uint8_t(at - combo.bones.begin());
                                 }
                                 std::memcpy(to + 4 * (most - 1), slot_bytes, 4);
                             });
        if (SUCCEEDED(hr)) {
            out->max_influences = most;
            out->slots = palette_size;
        }
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    }
}
