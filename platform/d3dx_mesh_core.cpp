/*
 * Works on a mesh given as raw arrays: finds which faces share edges, reorders faces and vertices
 * in place, and derives the attribute table. Adjacency starts by welding coincident vertices, so
 * that faces with separate copies of a corner still meet. Reordering can use such an adjacency to
 * walk from face to face, and reports permutations that map new numbers to old ones; the same face
 * permutation then carries an adjacency over to the new order. Adjacency holds three entries per
 * face, one for each edge, starting at the corner of the same number.
 */
#include "platform/d3dx_mesh_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

struct position {
    float x, y, z;
};

// The position must be the first 12 bytes of a vertex. Copying them out avoids any demand on the
// alignment of the vertex data.
position vertex_position(const mesh_arrays& mesh, uint32_t vertex)
{
    position p;
    std::memcpy(&p, mesh.vertices + size_t(vertex) * mesh.stride, sizeof(p));
    return p;
}

// Gives every vertex the lowest-numbered vertex it coincides with, so that
// edges compare by number. Exact equality sorts by position; a tolerance
// sweeps the vertices in x order and joins those within it.
std::vector<uint32_t> weld_vertices(const mesh_arrays& mesh, float epsilon)
{
    const uint32_t n = mesh.vertex_count;
    std::vector<position> points(n);
    for (uint32_t v = 0; v < n; ++v)
        points[v] = vertex_position(mesh, v);
    std::vector<uint32_t> order(n);
    for (uint32_t v = 0; v < n; ++v)
        order[v] = v;
    std::vector<uint32_t> root(n);
    for (uint32_t v = 0; v < n; ++v)
        root[v] = v;
    // Positions compare by value: -0 equals 0 and a NaN equals nothing.
    auto less = [&](uint32_t a, uint32_t b) {
        const position& p = points[a];
        const position& q = points[b];
        if (p.x != q.x) return p.x < q.x;
        if (p.y != q.y) return p.y < q.y;
        if (p.z != q.z) return p.z < q.z;
        return a < b;
    };
    // Follows parents up to the root of the group, pointing each visited vertex at its grandparent
    // on the way, which keeps later searches short.
    auto find = [&](uint32_t v) {
        while (root[v] != v) {
            root[v] = root[root[v]];
            v = root[v];
        }
        return v;
    };
    auto join = [&](uint32_t a, uint32_t b) {
        a = find(a);
        b = find(b);
        // The lower root wins, so a group's root is its lowest-numbered vertex.
        if (a != b) root[std::max(a, b)] = std::min(a, b);
    };
    // NaN positions go last, apart from everything.
    auto finite = [&](uint32_t v) {
        return std::isfinite(points[v].x) && std::isfinite(points[v].y) && std::isfinite(points[v].z);
    };
    // A NaN would break the consistent ordering std::sort requires. Infinite positions are set
    // aside too, so those vertices stay their own root.
    const auto finite_end = std::stable_partition(order.begin(), order.end(), finite);
    std::sort(order.begin(), finite_end, less);
    const size_t count = size_t(finite_end - order.begin());
    for (size_t i = 0; i < count; ++i) {
        const position& p = points[order[i]];
        for (size_t j = i + 1; j < count; ++j) {
            const position& q = points[order[j]];
            // Points are in x order, so once the gap passes epsilon no later point can match. The
            // tolerance applies per axis, and matches chain: with epsilon 1, points at x = 0, 0.8
            // and 1.6 form one group though the ends are 1.6 apart.
            if (q.x - p.x > epsilon) break;
            if (std::fabs(q.y - p.y) <= epsilon && std::fabs(q.z - p.z) <= epsilon) join(order[i], order[j]);
            // With no tolerance only a run of identical points can match.
            if (epsilon == 0.0f && (q.y != p.y || q.z != p.z)) break;
        }
    }
    // Flattens the groups so that callers can read the representative directly.
    for (uint32_t v = 0; v < n; ++v)
        root[v] = find(v);
    return root;
}

}  // namespace

// The index is not checked against the array; at must be below three times the face count.
uint32_t mesh_index(const mesh_arrays& mesh, size_t at)
{
    if (mesh.indices_32) return static_cast<const uint32_t*>(mesh.indices)[at];
    return static_cast<const uint16_t*>(mesh.indices)[at];
}

void set_mesh_index(const mesh_arrays& mesh, size_t at, uint32_t value)
{
    if (mesh.indices_32)
        static_cast<uint32_t*>(mesh.indices)[at] = value;
    else
        static_cast<uint16_t*>(mesh.indices)[at] = static_cast<uint16_t>(value);
}

// Run before indices are used to address per-vertex arrays, since a single bad index would read or
// write outside them.
bool mesh_indices_in_range(const mesh_arrays& mesh)
{
    const size_t count = size_t(mesh.face_count) * 3;
    for (size_t i = 0; i < count; ++i)
        if (mesh_index(mesh, i) >= mesh.vertex_count) return false;
    return true;
}

HRESULT generate_mesh_adjacency(const mesh_arrays& mesh, float epsilon, DWORD* adjacency)
{
    // Written as a negation so that a NaN epsilon is refused along with negative ones.
    if (!adjacency || !(epsilon >= 0.0f) || !std::isfinite(epsilon) || !mesh_indices_in_range(mesh))
        return D3DERR_INVALIDCALL;
    try {
        const std::vector<uint32_t> point = weld_vertices(mesh, epsilon);
        struct edge {
            uint64_t key;
            uint32_t slot;  // 3 x face + corner
        };
        std::vector<edge> edges;
        edges.reserve(size_t(mesh.face_count) * 3);
        for (uint32_t f = 0; f < mesh.face_count; ++f)
            for (uint32_t e = 0; e < 3; ++e) {
                const uint32_t a = point[mesh_index(mesh, size_t(f) * 3 + e)];
                const uint32_t b = point[mesh_index(mesh, size_t(f) * 3 + (e + 1) % 3)];
                // After welding, this edge has shrunk to a point; it can join no faces, and its
                // entry stays no_neighbour.
                if (a == b) continue;
                // The smaller point goes in the upper half, so the edges 3 to 7 and 7 to 3 get the
                // same key and faces meet whichever way they are wound.
                edges.push_back({uint64_t(std::min(a, b)) << 32 | std::max(a, b), f * 3 + e});
            }
        // Sorting brings equal edges together, and the slot as second key makes faces pair in
        // ascending order.
        std::sort(edges.begin(), edges.end(), [](const edge& l, const edge& r) {
            return l.key != r.key ? l.key < r.key : l.slot < r.slot;
        });
        const size_t slots = size_t(mesh.face_count) * 3;
        // All allocation is done by now, so running out of memory leaves adjacency unwritten.
        for (size_t i = 0; i < slots; ++i)
            adjacency[i] = no_neighbour;
        for (size_t i = 0; i < edges.size();) {
            size_t end = i;
            while (end < edges.size() && edges[end].key == edges[i].key)
                ++end;
            // Pair the faces on this edge in order, skipping a face's own
            // second copy of the edge.
            size_t waiting = end;
            // Each edge joins at most two faces. If faces 0, 1 and 2 share one, 0 and 1 become
            // neighbours and 2 is left waiting without a partner. Slot / 3 recovers the face: slot
            // 7 is face 2, corner 1.
            for (size_t k = i; k < end; ++k) {
                if (waiting == end) {
                    waiting = k;
                } else if (edges[waiting].slot / 3 != edges[k].slot / 3) {
                    adjacency[edges[waiting].slot] = edges[k].slot / 3;
                    adjacency[edges[k].slot] = edges[waiting].slot / 3;
                    waiting = end;
                }
            }
            i = end;
        }
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT reorder_mesh(const mesh_arrays& mesh, DWORD flags, const DWORD* adjacency, mesh_reordering* out)
{
    if (!out || ((flags & D3DXMESHOPT_VERTEXCACHE) && (flags & D3DXMESHOPT_STRIPREORDER)) ||
        !mesh_indices_in_range(mesh))
        return D3DERR_INVALIDCALL;
    try {
        const uint32_t faces = mesh.face_count;
        std::vector<uint32_t> order(faces);
        for (uint32_t f = 0; f < faces; ++f)
            order[f] = f;
        // Stability keeps the original face order within each attribute.
        if (flags & D3DXMESHOPT_ATTRSORT)
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return mesh.attributes[a] < mesh.attributes[b]; });

        if (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) {
            // Within each run of one attribute, a breadth-first walk over
            // the adjacency from the run's first unvisited face: linear in
            // the faces, and neighbours share two vertices.
            std::vector<uint8_t> placed(faces, 0);
            std::vector<uint32_t> walked;
            walked.reserve(faces);
            std::vector<uint32_t> queue;
            for (size_t run = 0; run < order.size();) {
                size_t run_end = run;
                const uint32_t attribute = mesh.attributes[order[run]];
                while (run_end < order.size() && mesh.attributes[order[run_end]] == attribute)
                    ++run_end;
                for (size_t k = run; k < run_end; ++k) {
                    // A face may already have been placed by an earlier walk, including one from
                    // another run of the same attribute when the faces were not sorted.
                    if (placed[order[k]]) continue;
                    queue.assign(1, order[k]);
                    placed[order[k]] = 1;
                    // Entries are never removed; head moves through the growing queue, and marking
                    // a face as it is queued stops it from entering twice.
                    for (size_t head = 0; head < queue.size(); ++head) {
                        const uint32_t f = queue[head];
                        walked.push_back(f);
                        // Without adjacency each walk covers only its starting face, so the order
                        // stays as it was.
                        if (!adjacency) continue;
                        for (uint32_t e = 0; e < 3; ++e) {
                            const uint32_t g = uint32_t(adjacency[size_t(f) * 3 + e]);
                            // The bound test drops entries that are not face numbers, and the
                            // attribute test keeps a walk within one attribute.
                            if (g < faces && !placed[g] && mesh.attributes[g] == attribute) {
                                placed[g] = 1;
                                queue.push_back(g);
                            }
                        }
                    }
                }
                run = run_end;
            }
            order.swap(walked);
        }

        std::vector<uint32_t> vertex_remap(mesh.vertex_count);
        // Maps old vertex numbers to new, the opposite direction of vertex_remap. If the first
        // face uses vertices 5, 2 and 9 they become 0, 1 and 2, so new_number[5] is 0 and
        // vertex_remap[0] is 5.
        std::vector<uint32_t> new_number(mesh.vertex_count, no_neighbour);
        uint32_t next = 0;
        if (!(flags & (D3DXMESHOPT_IGNOREVERTS)) &&
            (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER | D3DXMESHOPT_COMPACT))) {
            for (uint32_t f : order)
                for (uint32_t c = 0; c < 3; ++c) {
                    const uint32_t v = mesh_index(mesh, size_t(f) * 3 + c);
                    if (new_number[v] == no_neighbour) {
                        new_number[v] = next;
                        vertex_remap[next++] = v;
                    }
                }
        }
        // Vertices not numbered yet follow in their old order, so unused ones move to the end but
        // are not dropped. If the step above was skipped, this gives the identity.
        for (uint32_t v = 0; v < mesh.vertex_count; ++v)
            if (new_number[v] == no_neighbour) {
                new_number[v] = next;
                vertex_remap[next++] = v;
            }

        // Apply: faces (indices and attributes), then vertices.
        const size_t index_size = mesh.indices_32 ? 4 : 2;
        // Faces and vertices are written over their own source, so everything is copied first.
        // These are the last allocations, so E_OUTOFMEMORY leaves the mesh as it was.
        std::vector<uint8_t> old_indices(size_t(faces) * 3 * index_size);
        std::memcpy(old_indices.data(), mesh.indices, old_indices.size());
        // Lets mesh_index read the saved indices at their original width; only the index fields of
        // this view are used.
        const mesh_arrays old_view{nullptr, mesh.vertex_count, mesh.stride, old_indices.data(), mesh.indices_32,
                                   faces, nullptr};
        std::vector<DWORD> old_attributes(mesh.attributes, mesh.attributes + faces);
        std::vector<uint8_t> old_vertices(mesh.vertices, mesh.vertices + size_t(mesh.vertex_count) * mesh.stride);
        for (uint32_t nf = 0; nf < faces; ++nf) {
            const uint32_t of = order[nf];
            mesh.attributes[nf] = old_attributes[of];
            for (uint32_t c = 0; c < 3; ++c)
                set_mesh_index(mesh, size_t(nf) * 3 + c, new_number[mesh_index(old_view, size_t(of) * 3 + c)]);
        }
        for (uint32_t nv = 0; nv < mesh.vertex_count; ++nv)
            std::memcpy(mesh.vertices + size_t(nv) * mesh.stride,
                        old_vertices.data() + size_t(vertex_remap[nv]) * mesh.stride, mesh.stride);
        // Filled only on success; entry i of each permutation is the old number of the new face or
        // vertex i.
        out->face_remap = std::move(order);
        out->vertex_remap = std::move(vertex_remap);
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Makes one entry per run of equal attributes, so an attribute has a single entry only if its
// faces are contiguous. The indices must be valid already, as they are not checked here.
std::vector<D3DXATTRIBUTERANGE> mesh_attribute_table(const mesh_arrays& mesh)
{
    std::vector<D3DXATTRIBUTERANGE> table;
    for (uint32_t f = 0; f < mesh.face_count;) {
        D3DXATTRIBUTERANGE range{mesh.attributes[f], f, 0, 0, 0};
        uint32_t low = UINT32_MAX, high = 0;
        for (; f < mesh.face_count && mesh.attributes[f] == range.AttribId; ++f)
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t v = mesh_index(mesh, size_t(f) * 3 + c);
                low = std::min(low, v);
                high = std::max(high, v);
            }
        range.FaceCount = f - range.FaceStart;
        range.VertexStart = low;
        // The range spans from the lowest to the highest index used, gaps included: indices 4, 6
        // and 9 give start 4 and count 6. Each run has at least one face, so low and high are set.
        range.VertexCount = high - low + 1;
        table.push_back(range);
    }
    return table;
}

// Both the position and the value of each entry change, so face_remap is inverted first. With
// face_remap {2, 0, 1}, old face 1 is new face 2, and an old neighbour 1 is written as 2. The two
// adjacency arrays must not overlap, since old rows are read after new ones are written.
void remap_adjacency(const DWORD* old_adjacency, const std::vector<uint32_t>& face_remap, DWORD* new_adjacency)
{
    const size_t faces = face_remap.size();
    std::vector<uint32_t> new_face(faces);
    for (size_t nf = 0; nf < faces; ++nf)
        new_face[face_remap[nf]] = uint32_t(nf);
    for (size_t nf = 0; nf < faces; ++nf)
        for (size_t e = 0; e < 3; ++e) {
            const uint32_t g = uint32_t(old_adjacency[size_t(face_remap[nf]) * 3 + e]);
            new_adjacency[nf * 3 + e] = g < faces ? new_face[g] : no_neighbour;
        }
}
