/*
 * Builds mesh files in memory from described meshes, then derives broken and borderline variants
 * from them. build_mesh_file appends the sections in order, records where each one landed, and
 * fills in the header last, because the offsets are known only then. The malformed and accepted
 * sets both start from the skinned mesh's file and overwrite single 32-bit fields at those
 * recorded positions, pairing limits that must fail with neighbours that must pass. Any change to
 * the record layout therefore has to be matched in the hand-computed positions of both sets.
 */
#include "tools/mesh_fixtures.h"

#include <cstring>

namespace {

// The last header field written sits at 0xBC and ends at 0xC0, which is 192, so the first section
// starts right behind it.
constexpr size_t header_size = 192;

void put32(std::vector<uint8_t>& b, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_float(std::vector<uint8_t>& b, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    put32(b, bits);
}

void put_pattern(std::vector<uint8_t>& b, size_t count, uint32_t seed)
{
    // The step of 7 is odd, so the low byte takes 256 different values before it repeats; the seed
    // shifts where the run starts. Filler therefore never looks like a block of zeros.
    for (size_t i = 0; i < count; ++i)
        b.push_back(static_cast<uint8_t>(0xA5u ^ (seed * 31u + uint32_t(i) * 7u)));
}

// The name's bytes, a NUL when it is shorter than the field, then a
// pattern that a reader going past the NUL would pick up.
void put_name(std::vector<uint8_t>& b, const std::string& name)
{
    // A name that fills the field gets no NUL. An empty one becomes a NUL followed by X bytes, not
    // a zeroed field.
    const size_t n = name.size() < mesh_name_size ? name.size() : mesh_name_size;
    b.insert(b.end(), name.begin(), name.begin() + static_cast<long>(n));
    if (n < mesh_name_size) {
        b.push_back(0);
        for (size_t i = n + 1; i < mesh_name_size; ++i)
            b.push_back(static_cast<uint8_t>('X'));
    }
}

void put_matrix(std::vector<uint8_t>& b, const D3DXMATRIX& m)
{
    // Row by row, so a translation lands in floats 12 to 14.
    for (int i = 0; i < 16; ++i)
        put_float(b, m.m[i / 4][i % 4]);
}

D3DXMATRIX translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

D3DXMATRIX scaled_translation(float s, float x, float y, float z)
{
    // Only the diagonal is replaced, so the translation itself is not scaled: (0.5, -1, 0, -2)
    // halves a point and then moves it by (-1, 0, -2).
    D3DXMATRIX m = translation(x, y, z);
    m._11 = s;
    m._22 = s;
    m._33 = s;
    return m;
}

malformed_mesh_file patched(const std::string& name, std::vector<uint8_t> file, size_t at, uint32_t value,
                            mesh_file_check expected)
{
    // The file was taken by value, so the caller's bytes stay intact and each case differs from
    // its source in these four bytes alone.
    put_mesh_u32(file, at, value);
    return {name, file, expected};
}

}  // namespace

D3DXMATRIX mesh_fixture_bone::identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

void put_mesh_u32(std::vector<uint8_t>& file, size_t at, uint32_t value)
{
    // Overwrites in place and never grows the file; the caller must make sure that at + 4 is
    // within it.
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t mesh_u32(const std::vector<uint8_t>& file, size_t at)
{
    // The top byte is widened to uint32_t first, since shifting it by 24 as an int could reach the
    // sign bit.
    return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24;
}

std::vector<uint8_t> build_mesh_file(const mesh_fixture& mesh, mesh_fixture_layout* layout)
{
    mesh_fixture_layout where;
    std::vector<uint8_t> b;
    // Header bytes that are not overwritten at the end keep this pattern, so a reader that uses
    // one of them gets an odd value instead of zero.
    put_pattern(b, header_size, 1);
    const uint32_t vertex_count = static_cast<uint32_t>(mesh.vertices.size());

    where.texture_coordinates = b.size();
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        put_float(b, mesh.vertices[i].u);
        put_float(b, mesh.vertices[i].v);
        // Pads each texture coordinate record to 12 bytes, the same stride as a position. Reading
        // u and v as tightly packed pairs goes wrong from the second vertex on.
        put_pattern(b, 4, uint32_t(i));
    }
    where.positions = b.size();
    for (const mesh_vertex& v : mesh.vertices) {
        put_float(b, v.x);
        put_float(b, v.y);
        put_float(b, v.z);
    }
    where.indices = b.size();
    for (uint32_t index : mesh.indices)
        put32(b, index);
    if (!mesh.attributes.empty()) {
        where.attributes = b.size();
        for (uint32_t id : mesh.attributes)
            put32(b, id);
    }
    // Bones and sockets are written only under this flag; lists filled in without it are ignored.
    if (mesh.has_skeleton) {
        where.skeleton = b.size();
        put32(b, static_cast<uint32_t>(mesh.bones.size()));
        for (size_t i = 0; i < mesh.bones.size(); ++i) {
            const mesh_fixture_bone& bone = mesh.bones[i];
            where.bones.push_back(b.size());
            put_name(b, bone.name);
            put_name(b, bone.parent);
            // This count makes the record's length vary: each unread name adds mesh_name_size
            // bytes ahead of the offset matrix. A reader that skips the wrong number misplaces
            // everything after it.
            put32(b, bone.unread_names);
            put_pattern(b, size_t(mesh_name_size) * bone.unread_names, uint32_t(i) + 100);
            put_matrix(b, bone.offset);
            // As large as a matrix and directly behind the offset, so a reader that takes the
            // wrong one of the two gets pattern values.
            put_pattern(b, 64, uint32_t(i) + 200);
            // One count serves both lists: all vertices come first, then all weights. The two
            // vectors must be equally long, or the next record starts in the wrong place.
            put32(b, static_cast<uint32_t>(bone.influence_vertices.size()));
            for (uint32_t v : bone.influence_vertices)
                put32(b, v);
            for (float w : bone.influence_weights)
                put_float(b, w);
        }
        where.socket_count = b.size();
        // No header field points here. Sockets are reached only by walking every bone record, so a
        // wrong bone size shows up as wrong sockets too.
        put32(b, static_cast<uint32_t>(mesh.sockets.size()));
        for (const mesh_fixture_socket& socket : mesh.sockets) {
            where.sockets.push_back(b.size());
            put_name(b, socket.name);
            put_name(b, socket.bone);
            put_matrix(b, socket.matrix);
        }
    }

    // These writes replace pattern bytes inside the header, so they must come after it is filled
    // and after every section has its offset.
    put_mesh_u32(b, 0x54, mesh_file_magic);
    put_mesh_u32(b, 0x90, vertex_count);
    put_mesh_u32(b, 0x94, mesh.face_count());
    put_mesh_u32(b, 0x9C, static_cast<uint32_t>(where.positions));
    put_mesh_u32(b, 0xA8, static_cast<uint32_t>(where.texture_coordinates));
    put_mesh_u32(b, 0xB4, static_cast<uint32_t>(where.indices));
    put_mesh_u32(b, 0xB8, static_cast<uint32_t>(where.attributes));
    put_mesh_u32(b, 0xBC, static_cast<uint32_t>(where.skeleton));
    if (layout)
        *layout = where;
    return b;
}

mesh_fixture grid_mesh_fixture(uint32_t columns, uint32_t rows)
{
    mesh_fixture mesh;
    // Gives (columns + 1) * (rows + 1) vertices: 12 for a 3 by 2 grid. Dividing by columns + 1
    // keeps u below 1, here 0, 0.25, 0.5 and 0.75.
    for (uint32_t y = 0; y <= rows; ++y)
        for (uint32_t x = 0; x <= columns; ++x)
            mesh.vertices.push_back({float(x), float(y), float(x * 3 + y) * 0.125f, float(x) / float(columns + 1),
                                     1.0f - float(y) / float(rows + 1)});
    const uint32_t stride = columns + 1;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x) {
            // The two triangles share the edge b-c and wind the same way. In the first cell of a
            // 3-column grid, a, b, c, d are 0, 1, 4, 5, giving 0 4 1 and 1 4 5.
            const uint32_t a = y * stride + x, b = a + 1, c = a + stride, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
            // One id per triangle, two per cell, so each row of cells forms its own attribute
            // group.
            mesh.attributes.insert(mesh.attributes.end(), {y, y});
        }
    return mesh;
}

mesh_fixture rigid_mesh_fixture()
{
    mesh_fixture mesh = grid_mesh_fixture(4, 3);
    // With no ids, build_mesh_file leaves the attribute section out altogether.
    mesh.attributes.clear();
    return mesh;
}

void add_influences(mesh_fixture_bone& bone, uint32_t first_vertex, uint32_t vertex_count, float weight)
{
    // vertex_count is the end of the range, not a number of vertices to add. With 12 vertices,
    // starting at 0 gives 0, 3, 6, 9 and starting at 1 gives 1, 4, 7, 10, so the two skinned bones
    // never share a vertex.
    for (uint32_t v = first_vertex; v < vertex_count; v += 3) {
        bone.influence_vertices.push_back(v);
        bone.influence_weights.push_back(weight);
    }
}

mesh_fixture skinned_mesh_fixture()
{
    mesh_fixture mesh = grid_mesh_fixture(3, 2);
    const uint32_t v = static_cast<uint32_t>(mesh.vertices.size());
    mesh.has_skeleton = true;
    mesh_fixture_bone root;
    root.name = "Root";
    root.parent = "";
    root.offset = translation(0, 0, -1);
    mesh_fixture_bone spine;
    spine.name = "Spine";
    spine.parent = "Root";
    // Two unread names here and one on the tail give records of differing length, so a fixed
    // record size cannot walk this skeleton.
    spine.unread_names = 2;
    spine.offset = scaled_translation(0.5f, -1, 0, -2);
    add_influences(spine, 0, v, 0.75f);
    mesh_fixture_bone hair;
    hair.name = "FL_Hair";
    hair.parent = "Spine";
    hair.offset = translation(-1, -1, -3);
    mesh_fixture_bone tip;
    tip.name = "FL_Tip";
    tip.parent = "FL_Hair";
    tip.offset = translation(-1, -2, -3);
    mesh_fixture_bone tail;
    tail.name = "GL_Tail";
    tail.parent = "Root";
    tail.unread_names = 1;
    tail.offset = translation(2, 0, -1);
    add_influences(tail, 1, v, 0.25f);
    mesh_fixture_bone cape;
    cape.name = "AL_Cape";
    // No bone has this name, so the parent lookup has to cope with a miss.
    cape.parent = "Nobody";
    cape.offset = translation(0, 3, 0);
    mesh.bones = {root, spine, hair, tip, tail, cape};
    mesh_fixture_socket hand;
    hand.name = "Hand";
    hand.bone = "Spine";
    hand.matrix = translation(0.5f, 0, 0);
    mesh_fixture_socket ground;
    ground.name = "Ground";
    // Also absent from the bones: a socket whose bone cannot be found.
    ground.bone = "Missing";
    ground.matrix = translation(0, 0, -4);
    mesh_fixture_socket top;
    top.name = "Top";
    top.bone = "FL_Tip";
    mesh.sockets = {hand, ground, top};
    return mesh;
}

std::vector<malformed_mesh_file> malformed_mesh_files()
{
    const mesh_fixture mesh = skinned_mesh_fixture();
    mesh_fixture_layout at;
    const std::vector<uint8_t> good = build_mesh_file(mesh, &at);
    const uint32_t size = static_cast<uint32_t>(good.size());
    const uint32_t v = static_cast<uint32_t>(mesh.vertices.size());
    const uint32_t f = mesh.face_count();
    const uint32_t b = static_cast<uint32_t>(mesh.bones.size());
    const uint32_t s = static_cast<uint32_t>(mesh.sockets.size());
    const size_t spine = at.bones[1];
    // 192 is two 30-byte names, the 4-byte name count and two 64-byte blocks. The unread names
    // come on top, and the influence count follows. The spine is used because it has both unread
    // names and influences.
    const size_t spine_influences = spine + 192 + mesh_name_size * mesh.bones[1].unread_names;
    typedef mesh_file_check check;

    std::vector<malformed_mesh_file> out;
    std::vector<uint8_t> magic = good;
    magic[0x54] ^= 1;
    out.push_back({"magic", magic, check::magic});
    out.push_back(patched("positions offset 0", good, 0x9C, 0, check::missing_section));
    out.push_back(patched("texture coordinates offset 0", good, 0xA8, 0, check::missing_section));
    out.push_back(patched("indices offset 0", good, 0xB4, 0, check::missing_section));

    // V records of 12 bytes fit exactly at size - 12 V; one byte later the last record overruns
    // the file.
    out.push_back(patched("positions one byte past the end", good, 0x9C, size - 12 * v + 1, check::positions));
    // Catches an offset plus size summed in 32 bits: with 12 vertices, 0xFFFFFFFF + 144 wraps to
    // 143, which looks well inside the file.
    out.push_back(patched("positions offset 0xFFFFFFFF", good, 0x9C, 0xFFFFFFFFu, check::positions));
    out.push_back(patched("texture coordinates one byte past the end", good, 0xA8, size - 12 * v + 1,
                          check::texture_coordinates));
    out.push_back(patched("indices one byte past the end", good, 0xB4, size - 12 * f + 1, check::indices));
    // Attributes take 4 bytes per triangle, against 12 for its indices.
    out.push_back(patched("attributes one byte past the end", good, 0xB8, size - 4 * f + 1, check::attributes));
    out.push_back(patched("attributes offset past the end", good, 0xB8, size, check::attributes));

    // V one more than the positions ending the file can hold.
    std::vector<uint8_t> more_vertices = good;
    // Both vertex sections move to the end, because in the good file one extra vertex would merely
    // run into the next section and stay within the bytes. Both now overrun, and the positions are
    // the ones to be reported.
    put_mesh_u32(more_vertices, 0x9C, size - 12 * v);
    put_mesh_u32(more_vertices, 0xA8, size - 12 * v);
    out.push_back(patched("vertex count one past the positions", more_vertices, 0x90, v + 1, check::positions));
    out.push_back(patched("vertex count 0xFFFFFFFF", good, 0x90, 0xFFFFFFFFu, check::positions));
    // 12 V = 2^32 + 8: 8 bytes in 32-bit arithmetic.
    out.push_back(patched("vertex count whose size wraps", good, 0x90, 0x15555556u, check::positions));
    out.push_back(patched("face count 0xFFFFFFFF", good, 0x94, 0xFFFFFFFFu, check::indices));
    out.push_back(patched("face count whose size wraps", good, 0x94, 0x15555556u, check::indices));
    // 12 F is 3 * 2^32 and 4 F is 2^32, so both the index and the attribute size become 0 in 32
    // bits.
    out.push_back(patched("face count whose sizes wrap to 0", good, 0x94, 0x40000000u, check::indices));

    // Index 4 is the second corner of the second triangle; the next case takes the very last
    // index, so checking only the first triangle is not enough.
    out.push_back(patched("triangle index equal to V", good, at.indices + 4 * 4, v, check::index_range));
    out.push_back(patched("triangle index 0xFFFFFFFF", good, at.indices + 4 * (3 * f - 1), 0xFFFFFFFFu,
                          check::index_range));

    out.push_back(patched("skeleton offset past the end", good, 0xBC, size, check::bone_count));
    // Three bytes remain, one too few for the bone count itself.
    out.push_back(patched("skeleton offset 3 bytes before the end", good, 0xBC, size - 3, check::bone_count));
    out.push_back(patched("skeleton offset 0xFFFFFFFF", good, 0xBC, 0xFFFFFFFFu, check::bone_count));
    out.push_back(patched("bone count 0xFFFFFFFF", good, at.skeleton, 0xFFFFFFFFu, check::bone_count));
    // 196 B = 2^32 + 108.
    out.push_back(patched("bone count whose size wraps", good, at.skeleton, 21913099u, check::bone_count));
    // Seven minimal records of 196 bytes still fit in what follows, so the count alone passes. The
    // seventh record then starts at the socket count, and its name count falls on the X filler of
    // the first socket's bone name: 0x58585858 names cannot fit.
    out.push_back(patched("bone count one past the records", good, at.skeleton, b + 1, check::bone_record));

    // The name count follows the bone's two 30-byte names.
    out.push_back(patched("name count 0xFFFFFFFF", good, spine + 60, 0xFFFFFFFFu, check::bone_record));
    // 30 n = 2^32 + 14.
    out.push_back(patched("name count whose size wraps", good, spine + 60, 143165577u, check::bone_record));
    out.push_back(patched("influence count 0xFFFFFFFF", good, spine_influences, 0xFFFFFFFFu, check::bone_record));
    // 8 k = 2^32 and 2^32 + 8.
    out.push_back(patched("influence count whose size wraps to 0", good, spine_influences, 0x20000000u,
                          check::bone_record));
    out.push_back(patched("influence count whose size wraps", good, spine_influences, 0x20000001u,
                          check::bone_record));
    // Skips the 4-byte count to reach the spine's first influence vertex.
    out.push_back(patched("influence vertex equal to V", good, spine_influences + 4, v, check::influence_range));
    out.push_back(patched("influence vertex 0xFFFFFFFF", good, spine_influences + 4, 0xFFFFFFFFu,
                          check::influence_range));

    // The sockets end the file, so one more 124-byte record has no bytes left.
    out.push_back(patched("socket count one past the records", good, at.socket_count, s + 1, check::socket_count));
    out.push_back(patched("socket count 0xFFFFFFFF", good, at.socket_count, 0xFFFFFFFFu, check::socket_count));
    // 124 S = 2^32 + 120.
    out.push_back(patched("socket count whose size wraps", good, at.socket_count, 34636834u, check::socket_count));
    return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> accepted_limit_mesh_files()
{
    const mesh_fixture mesh = skinned_mesh_fixture();
    mesh_fixture_layout at;
    const std::vector<uint8_t> good = build_mesh_file(mesh, &at);
    const uint32_t size = static_cast<uint32_t>(good.size());
    const uint32_t v = static_cast<uint32_t>(mesh.vertices.size());
    const uint32_t f = mesh.face_count();
    const size_t spine_influences = at.bones[1] + 192 + mesh_name_size * mesh.bones[1].unread_names;
    // Copies the good file for each case, so the changes never add up.
    auto with = [&good](size_t where, uint32_t value) {
        std::vector<uint8_t> file = good;
        put_mesh_u32(file, where, value);
        return file;
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    // The exact fit next to the case that is one byte too far. Only the offset moves, so the
    // vertices are read from whatever bytes end the file.
    out.push_back({"positions ending the file", with(0x9C, size - 12 * v)});
    out.push_back({"texture coordinates ending the file", with(0xA8, size - 12 * v)});
    out.push_back({"attributes ending the file", with(0xB8, size - 4 * f)});
    // The same index that malformed_mesh_files sets to V, here at the highest value allowed.
    out.push_back({"triangle index V - 1", with(at.indices + 4 * 4, v - 1)});
    out.push_back({"influence vertex V - 1", with(spine_influences + 4, v - 1)});
    // Leaves the last socket's 124 bytes unread, so trailing data must not count as an error.
    out.push_back({"socket count one short", with(at.socket_count, uint32_t(mesh.sockets.size()) - 1)});
    // Offset 0 means absent for attributes and skeleton, whereas for positions, texture
    // coordinates and indices it must be refused as a missing section.
    out.push_back({"no attribute section", with(0xB8, 0)});
    out.push_back({"no skeleton section", with(0xBC, 0)});
    return out;
}
