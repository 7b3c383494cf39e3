#include "model/mesh_file.h"

#include <array>
#include <cstring>

namespace {

constexpr size_t vertex_count_at = 0x90;
constexpr size_t face_count_at = 0x94;
constexpr size_t positions_at = 0x9C;
constexpr size_t texture_coordinates_at = 0xA8;
constexpr size_t indices_at = 0xB4;
constexpr size_t attributes_at = 0xB8;
constexpr size_t skeleton_at = 0xBC;
constexpr size_t magic_at = 0x54;

constexpr uint64_t position_size = 12;
constexpr uint64_t texture_coordinate_size = 12;
constexpr uint64_t triangle_size = 12;
constexpr uint64_t name_list_entry_size = mesh_name_size;
constexpr uint64_t influence_size = 8;  // a u32 vertex index and an f32 weight

uint32_t u32_at(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

float f32_at(const uint8_t* p)
{
    const uint32_t bits = u32_at(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

D3DXMATRIX matrix_at(const uint8_t* p)
{
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = f32_at(p + 4 * i);
    return m;
}

// Sizes in 64 bits throughout: 12 V, 30 n or 8 k wrap in 32 and would let
// a short file pass.
bool fits(uint64_t offset, uint64_t length, size_t size)
{
    return offset <= size && length <= size - offset;
}

// The name as the module keeps it: up to the NUL, at most 29 bytes.
void copy_name(char (&to)[mesh_name_size], const uint8_t* from)
{
    size_t n = 0;
    while (n < mesh_name_size - 1 && from[n] != 0)
        ++n;
    std::memcpy(to, from, n);
    to[n] = 0;
}

// The skeleton section's layout, found by walking it without allocating.
struct skeleton_layout {
    uint32_t bone_count = 0;
    uint32_t skin_bone_count = 0;
    uint64_t sockets_at = 0;  // the socket count
    uint32_t socket_count = 0;
};

struct bone_record_layout {
    uint32_t name_list_count;  // n
    uint32_t influence_count;  // k
    uint64_t size;
};

bone_record_layout bone_record_at(const uint8_t* record)
{
    bone_record_layout layout;
    layout.name_list_count = u32_at(record + 60);
    const uint64_t influences_at = 192 + name_list_entry_size * layout.name_list_count;
    layout.influence_count = u32_at(record + influences_at);
    layout.size = influences_at + 4 + influence_size * layout.influence_count;
    return layout;
}

mesh_file_check walk_skeleton(const uint8_t* data, size_t size, uint64_t at, uint32_t vertex_count,
                              skeleton_layout* out)
{
    if (!fits(at, 4, size))
        return mesh_file_check::bone_count;
    const uint32_t bone_count = u32_at(data + at);
    at += 4;
    // Every record holds at least its fixed part: a count that the bytes
    // left cannot hold is refused before anything is walked or made.
    if (uint64_t(bone_count) * mesh_file_bone_fixed_size > size - at)
        return mesh_file_check::bone_count;
    for (uint32_t b = 0; b < bone_count; ++b) {
        if (!fits(at, mesh_file_bone_fixed_size, size))
            return mesh_file_check::bone_record;
        const uint64_t names = name_list_entry_size * u32_at(data + at + 60);
        if (!fits(at, mesh_file_bone_fixed_size + names, size))
            return mesh_file_check::bone_record;
        const bone_record_layout record = bone_record_at(data + at);
        if (!fits(at, record.size, size))
            return mesh_file_check::bone_record;
        const uint8_t* vertices = data + at + 196 + names;
        for (uint32_t i = 0; i < record.influence_count; ++i)
            if (u32_at(vertices + 4 * size_t(i)) >= vertex_count)
                return mesh_file_check::influence_range;
        if (record.influence_count > 0)
            ++out->skin_bone_count;
        at += record.size;
    }
    if (!fits(at, 4, size))
        return mesh_file_check::socket_count;
    const uint32_t socket_count = u32_at(data + at);
    if (uint64_t(socket_count) * mesh_file_socket_size > size - at - 4)
        return mesh_file_check::socket_count;
    out->bone_count = bone_count;
    out->sockets_at = at;
    out->socket_count = socket_count;
    return mesh_file_check::accepted;
}

// The first bone of each name, in an open-addressed table of bone indices
// keyed by a hash of the name: links cost one look-up each, and the table
// (4 bytes a slot, at most half full) stays small enough to be cached when
// a file holds tens of thousands of bones.
class name_map {
public:
    explicit name_map(const std::vector<_mesh_bone_t>& bones) : bones_(bones)
    {
        size_t slots = 16;
        while (slots < 2 * bones.size())
            slots *= 2;
        mask_ = slots - 1;
        slots_.assign(slots, empty);
        for (uint32_t i = 0; i < bones.size(); ++i) {
            size_t at = hash(bones[i].name) & mask_;
            while (slots_[at] != empty && std::strcmp(bones_[slots_[at]].name, bones[i].name) != 0)
                at = (at + 1) & mask_;
            if (slots_[at] == empty)
                slots_[at] = i;
        }
    }

    int32_t find(const char* name) const
    {
        for (size_t at = hash(name) & mask_; slots_[at] != empty; at = (at + 1) & mask_)
            if (std::strcmp(bones_[slots_[at]].name, name) == 0)
                return int32_t(slots_[at]);
        return -1;
    }

private:
    static constexpr uint32_t empty = 0xFFFFFFFFu;

    // FNV-1a.
    static size_t hash(const char* name)
    {
        uint64_t h = 14695981039346656037ull;
        for (; *name; ++name)
            h = (h ^ uint8_t(*name)) * 1099511628211ull;
        return size_t(h ^ (h >> 29));
    }

    const std::vector<_mesh_bone_t>& bones_;
    std::vector<uint32_t> slots_;
    size_t mask_ = 0;
};

// Links, kinds and depths are worked out on compact arrays beside the bone
// records: following parents jumps about the skeleton, and a few bytes a
// bone stay cached where whole records would not.
struct bone_links {
    std::vector<int32_t> parent;
    std::vector<uint8_t> sway;  // 1 for a sway bone
    std::vector<int32_t> depth;
};

// Follows each bone's parents once; a link that reaches a bone of the chain
// being followed closes a cycle and is cut, so every chain ends at a root.
void cut_parent_cycles(std::vector<int32_t>& parent)
{
    enum : uint8_t { unseen, on_chain, done };
    std::vector<uint8_t> state(parent.size(), unseen);
    std::vector<uint32_t> chain;
    for (uint32_t first = 0; first < parent.size(); ++first) {
        if (state[first] != unseen)
            continue;
        chain.clear();
        int32_t b = int32_t(first);
        while (b != -1 && state[b] == unseen) {
            state[b] = on_chain;
            chain.push_back(uint32_t(b));
            b = parent[b];
        }
        if (b != -1 && state[b] == on_chain)
            parent[chain.back()] = -1;
        for (uint32_t c : chain)
            state[c] = done;
    }
}

bone_kind kind_of(const char* name)
{
    if (std::strncmp(name, "FL_", 3) == 0)
        return bone_kind::fl_sway;
    if (std::strncmp(name, "GL_", 3) == 0)
        return bone_kind::gl_sway;
    if (std::strncmp(name, "AL_", 3) == 0)
        return bone_kind::al_sway;
    return bone_kind::animated;
}

// A sway bone's depth counts the sway bones above it up to the first
// animated bone or the root. Worked out along the chain of not yet counted
// sway ancestors, without recursion: a long chain must not exhaust the
// loader thread's stack. -1 on a sway bone means not counted yet.
void compute_depths(bone_links& links)
{
    const std::vector<int32_t>& parent = links.parent;
    std::vector<int32_t>& depth = links.depth;
    depth.assign(parent.size(), -1);
    std::vector<uint32_t> chain;
    for (uint32_t b = 0; b < parent.size(); ++b) {
        if (!links.sway[b] || depth[b] != -1)
            continue;
        chain.clear();
        int32_t above = -1;
        uint32_t c = b;
        for (;;) {
            chain.push_back(c);
            const int32_t p = parent[c];
            if (p == -1 || !links.sway[p])
                break;
            if (depth[p] != -1) {
                above = depth[p];
                break;
            }
            c = uint32_t(p);
        }
        for (size_t i = chain.size(); i-- > 0;)
            depth[chain[i]] = ++above;
    }
}

void compute_bind_matrices(std::vector<_mesh_bone_t>& bones)
{
    for (_mesh_bone_t& bone : bones) {
        // An offset without a finite inverse leaves the bone at the origin
        // in its bind pose rather than with whatever the matrix held.
        D3DXMatrixIdentity(&bone.bind);
        D3DXMatrixInverse(&bone.bind, nullptr, &bone.offset);
    }
    for (_mesh_bone_t& bone : bones) {
        if (bone.parent >= 0)
            D3DXMatrixMultiply(&bone.local_bind, &bone.bind, &bones[bone.parent].offset);
        else
            bone.local_bind = bone.bind;
    }
}

void read_source(const uint8_t* data, uint32_t vertex_count, uint32_t face_count, uint32_t attributes_offset,
                 mesh_source* out)
{
    out->vertex_count = vertex_count;
    out->face_count = face_count;
    const uint8_t* positions = data + u32_at(data + positions_at);
    const uint8_t* coordinates = data + u32_at(data + texture_coordinates_at);
    out->vertices.resize(vertex_count);
    for (uint32_t i = 0; i < vertex_count; ++i) {
        const uint8_t* p = positions + position_size * i;
        const uint8_t* t = coordinates + texture_coordinate_size * i;
        out->vertices[i] = {f32_at(p), f32_at(p + 4), f32_at(p + 8), f32_at(t), f32_at(t + 4)};
    }
    const uint8_t* indices = data + u32_at(data + indices_at);
    out->indices.resize(size_t(face_count) * 3);
    for (size_t i = 0; i < out->indices.size(); ++i)
        out->indices[i] = u32_at(indices + 4 * i);
    out->attributes.assign(face_count, 0);
    if (attributes_offset != 0)
        for (uint32_t i = 0; i < face_count; ++i)
            out->attributes[i] = u32_at(data + attributes_offset + 4 * size_t(i));
}

void read_skeleton(const uint8_t* data, uint64_t at, const skeleton_layout& layout, mesh_source* source,
                   mesh_skeleton* out)
{
    at += 4;
    out->bones.resize(layout.bone_count);
    out->skin_bones.reserve(layout.skin_bone_count);
    source->influences.resize(layout.skin_bone_count);
    // Parent names are needed only until the links are made.
    std::vector<std::array<char, mesh_name_size>> parent_names(layout.bone_count);
    for (uint32_t b = 0; b < layout.bone_count; ++b) {
        const uint8_t* record = data + at;
        const bone_record_layout shape = bone_record_at(record);
        _mesh_bone_t& bone = out->bones[b];
        copy_name(bone.name, record);
        char parent_name[mesh_name_size];
        copy_name(parent_name, record + mesh_name_size);
        std::memcpy(parent_names[b].data(), parent_name, mesh_name_size);
        const uint64_t names = name_list_entry_size * shape.name_list_count;
        bone.offset = matrix_at(record + 64 + names);
        if (shape.influence_count > 0) {
            mesh_bone_influences& influences = source->influences[out->skin_bones.size()];
            out->skin_bones.push_back(b);
            const uint8_t* vertices = record + 196 + names;
            const uint8_t* weights = vertices + 4 * uint64_t(shape.influence_count);
            influences.vertices.resize(shape.influence_count);
            influences.weights.resize(shape.influence_count);
            for (uint32_t i = 0; i < shape.influence_count; ++i) {
                influences.vertices[i] = u32_at(vertices + 4 * size_t(i));
                influences.weights[i] = f32_at(weights + 4 * size_t(i));
            }
        }
        at += shape.size;
    }

    const name_map names(out->bones);
    bone_links links;
    links.parent.resize(layout.bone_count);
    links.sway.resize(layout.bone_count);
    for (uint32_t b = 0; b < layout.bone_count; ++b) {
        _mesh_bone_t& bone = out->bones[b];
        links.parent[b] = names.find(parent_names[b].data());
        bone.kind = kind_of(bone.name);
        links.sway[b] = bone.kind != bone_kind::animated;
    }
    cut_parent_cycles(links.parent);
    compute_depths(links);
    for (uint32_t b = 0; b < layout.bone_count; ++b) {
        out->bones[b].parent = links.parent[b];
        out->bones[b].depth = links.depth[b];
    }
    compute_bind_matrices(out->bones);

    out->sockets.resize(layout.socket_count);
    const uint8_t* record = data + layout.sockets_at + 4;
    for (uint32_t s = 0; s < layout.socket_count; ++s, record += mesh_file_socket_size) {
        _mesh_socket_t& socket = out->sockets[s];
        copy_name(socket.name, record);
        char bone_name[mesh_name_size];
        copy_name(bone_name, record + mesh_name_size);
        socket.bone = names.find(bone_name);
        socket.matrix = matrix_at(record + 2 * mesh_name_size);
    }
}

}  // namespace

mesh_file_check parse_mesh_file(const uint8_t* data, size_t size, mesh_file_data* out)
{
    *out = mesh_file_data();
    if (!data)
        return mesh_file_check::no_data;
    if (size < mesh_file_header_size)
        return mesh_file_check::short_header;
    if (u32_at(data + magic_at) != mesh_file_magic)
        return mesh_file_check::magic;
    const uint32_t vertex_count = u32_at(data + vertex_count_at);
    const uint32_t face_count = u32_at(data + face_count_at);
    const uint32_t positions = u32_at(data + positions_at);
    const uint32_t coordinates = u32_at(data + texture_coordinates_at);
    const uint32_t indices = u32_at(data + indices_at);
    const uint32_t attributes = u32_at(data + attributes_at);
    const uint32_t skeleton = u32_at(data + skeleton_at);
    if (positions == 0 || coordinates == 0 || indices == 0)
        return mesh_file_check::missing_section;
    if (!fits(positions, position_size * vertex_count, size))
        return mesh_file_check::positions;
    if (!fits(coordinates, texture_coordinate_size * vertex_count, size))
        return mesh_file_check::texture_coordinates;
    if (!fits(indices, triangle_size * face_count, size))
        return mesh_file_check::indices;
    if (attributes != 0 && !fits(attributes, 4 * uint64_t(face_count), size))
        return mesh_file_check::attributes;
    for (uint64_t i = 0; i < 3 * uint64_t(face_count); ++i)
        if (u32_at(data + indices + 4 * i) >= vertex_count)
            return mesh_file_check::index_range;
    skeleton_layout layout;
    if (skeleton != 0) {
        const mesh_file_check check = walk_skeleton(data, size, skeleton, vertex_count, &layout);
        if (check != mesh_file_check::accepted)
            return check;
    }

    mesh_file_data parsed;
    read_source(data, vertex_count, face_count, attributes, &parsed.source);
    if (skeleton != 0)
        read_skeleton(data, skeleton, layout, &parsed.source, &parsed.skeleton);
    *out = std::move(parsed);
    return mesh_file_check::accepted;
}

uint32_t find_mesh_socket(mesh_skeleton& skeleton, const char* name)
{
    if (!name)
        return no_mesh_socket;
    for (size_t i = 0; i < skeleton.sockets.size(); ++i)
        if (std::strcmp(skeleton.sockets[i].name, name) == 0)
            return uint32_t(i);
    // Past 256 an appended socket's index would not survive being kept in
    // 8 bits and would name some other socket.
    if (skeleton.sockets.size() >= max_mesh_sockets)
        return no_mesh_socket;
    for (size_t b = 0; b < skeleton.bones.size(); ++b) {
        if (std::strcmp(skeleton.bones[b].name, name) != 0)
            continue;
        _mesh_socket_t socket;
        std::memcpy(socket.name, skeleton.bones[b].name, mesh_name_size);
        socket.bone = int32_t(b);
        D3DXMatrixIdentity(&socket.matrix);
        skeleton.sockets.push_back(socket);
        return uint32_t(skeleton.sockets.size() - 1);
    }
    return no_mesh_socket;
}
