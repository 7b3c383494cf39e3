// Mesh files: the source arrays and skeleton of good files (links, kinds,
// depths, bind matrices, skin bones, sockets), files mended on the way
// (cycles, singular offsets, names without a NUL), sockets found and
// appended, and a table of malformed files that are refused without
// allocating.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "model/mesh_file.h"
#include "tools/mesh_fixtures.h"

namespace {

// Gates the counter below. Only the parse call itself runs with this set, so the vectors, strings
// and gtest messages around it don't show up in the count. Both are atomic because operator new
// can be entered from any thread.
std::atomic<bool> counting_allocations{false};
std::atomic<int> allocations{0};

}  // namespace

// Out of line, so that the compiler never pairs an inlined free with a call
// of operator new.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    // The count goes up before malloc is tried, so even a request that fails is counted. The
    // default operator new[] forwards to this function, so array allocations are counted too.
    if (counting_allocations)
        ++allocations;
    // malloc may return null for zero bytes, which would look like a failure here. Asking for one
    // byte keeps the rule that new returns a non-null pointer or throws.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both forms of delete must be replaced along with new, because the memory comes from malloc and
// has to go back through free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

mesh_file_check parse(const std::vector<uint8_t>& file, mesh_file_data* out)
{
    // An exact-size copy, so that a read past the end is caught.
    std::vector<uint8_t> exact(file);
    // An empty file is passed as a null pointer with size 0, whatever data() gives for an empty
    // vector.
    return parse_mesh_file(exact.empty() ? nullptr : exact.data(), exact.size(), out);
}

// Builds the fixture's bytes and parses them. The check is an EXPECT because a fatal ASSERT can't
// be used in a function that returns a value, so after a refusal the calling test goes on with
// whatever the output holds. Callers therefore ASSERT sizes before they index.
mesh_file_data parse_good(const mesh_fixture& mesh)
{
    mesh_file_data out;
    EXPECT_EQ(parse(build_mesh_file(mesh), &out), mesh_file_check::accepted);
    return out;
}

// An empty parent name makes a root in these tests. The other fields keep their defaults, so a
// test that needs an offset or influences sets them afterwards.
mesh_fixture_bone bone(const std::string& name, const std::string& parent)
{
    mesh_fixture_bone b;
    b.name = name;
    b.parent = parent;
    return b;
}

// Puts the given bones on a small grid mesh, so that a test of links or names has valid geometry
// around it and only the skeleton varies.
mesh_fixture skeleton_of(std::vector<mesh_fixture_bone> bones)
{
    mesh_fixture mesh = grid_mesh_fixture(2, 1);
    mesh.has_skeleton = true;
    mesh.bones = std::move(bones);
    return mesh;
}

// Collects the parent indices in file order, so that a whole hierarchy is compared in one
// EXPECT_EQ. -1 stands for a root.
std::vector<int32_t> parents(const mesh_skeleton& s)
{
    std::vector<int32_t> out;
    for (const _mesh_bone_t& b : s.bones)
        out.push_back(b.parent);
    return out;
}

// The same for sway depths, where -1 stands for a bone that isn't a sway bone and 0 for the
// topmost bone of a sway chain.
std::vector<int32_t> depths(const mesh_skeleton& s)
{
    std::vector<int32_t> out;
    for (const _mesh_bone_t& b : s.bones)
        out.push_back(b.depth);
    return out;
}

// Compares with a tolerance because the bind matrices come from float inversions and products. A
// NaN element fails too, since no difference from NaN is within the tolerance.
void expect_matrix_near(const D3DXMATRIX& got, const D3DXMATRIX& want, const std::string& what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5f) << what << " [" << r << "][" << c << "]";
}

D3DXMATRIX identity()
{
    return mesh_fixture_bone::identity();
}

// With D3DX row vectors, the product applies a first and then b. The order matters to callers:
// bind times the parent's offset goes from bone space to mesh space and then into the parent's
// space.
D3DXMATRIX product(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &a, &b);
    return m;
}

// Checks each array and both counts, so that a refusal can't leave a half-filled result that a
// caller might take for a mesh.
void expect_empty(const mesh_file_data& data, const std::string& what)
{
    EXPECT_TRUE(data.source.vertices.empty() && data.source.indices.empty() && data.source.attributes.empty() &&
                data.source.influences.empty() && data.skeleton.bones.empty() && data.skeleton.sockets.empty() &&
                data.skeleton.skin_bones.empty() && data.source.vertex_count == 0 && data.source.face_count == 0)
        << what << ": a refused file leaves nothing behind";
}

TEST(mesh_file, a_rigid_file_gives_its_vertices_triangles_and_no_skeleton)
{
    const mesh_fixture mesh = rigid_mesh_fixture();
    const mesh_file_data data = parse_good(mesh);
    ASSERT_EQ(data.source.vertex_count, mesh.vertices.size());
    ASSERT_EQ(data.source.face_count, mesh.face_count());
    ASSERT_EQ(data.source.vertices.size(), mesh.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const mesh_vertex& got = data.source.vertices[i];
        const mesh_vertex& want = mesh.vertices[i];
        // Exact float comparison is right here, since the values are expected to come through with
        // no arithmetic done on them.
        EXPECT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z && got.u == want.u && got.v == want.v)
            << "vertex " << i;
    }
    EXPECT_EQ(data.source.indices, mesh.indices);
    EXPECT_EQ(data.source.attributes, std::vector<uint32_t>(mesh.face_count(), 0)) << "no attribute section";
    EXPECT_TRUE(data.source.influences.empty());
    EXPECT_TRUE(data.skeleton.bones.empty());
    EXPECT_TRUE(data.skeleton.skin_bones.empty());
    EXPECT_TRUE(data.skeleton.sockets.empty());
}

TEST(mesh_file, attribute_ids_are_read_per_face)
{
    mesh_fixture mesh = grid_mesh_fixture(2, 3);
    // The largest 32-bit value on the last face would show both a narrowed or signed id and a loop
    // that stops one face early.
    mesh.attributes.back() = 0xFFFFFFFFu;
    const mesh_file_data data = parse_good(mesh);
    EXPECT_EQ(data.source.attributes, mesh.attributes);
}

TEST(mesh_file, the_skinned_fixture_gives_its_whole_skeleton)
{
    const mesh_fixture mesh = skinned_mesh_fixture();
    const mesh_file_data data = parse_good(mesh);
    const mesh_skeleton& s = data.skeleton;
    ASSERT_EQ(s.bones.size(), 6u);
    const char* names[] = {"Root", "Spine", "FL_Hair", "FL_Tip", "GL_Tail", "AL_Cape"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_STREQ(s.bones[i].name, names[i]) << "the pattern after the NUL is not part of the name";
    EXPECT_EQ(parents(data.skeleton), (std::vector<int32_t>{-1, 0, 1, 2, 0, -1}))
        << "a parent name that matches no bone makes a root";
    const bone_kind kinds[] = {bone_kind::animated, bone_kind::animated, bone_kind::fl_sway,
                               bone_kind::fl_sway,  bone_kind::gl_sway,  bone_kind::al_sway};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(s.bones[i].kind, kinds[i]) << names[i];
    // FL_Hair hangs under the animated Spine and starts at 0, and FL_Tip below it gets 1. GL_Tail
    // and the root AL_Cape each start a chain of their own at 0.
    EXPECT_EQ(depths(data.skeleton), (std::vector<int32_t>{-1, -1, 0, 1, 0, 0}));

    // Entry k of this list is the bone that source.influences[k] belongs to. Here influences[0] is
    // for bone 1 and influences[1] for bone 4, and the two arrays must stay in step.
    EXPECT_EQ(s.skin_bones, (std::vector<uint32_t>{1, 4})) << "only bones with influences are skin bones";
    ASSERT_EQ(data.source.influences.size(), 2u);
    EXPECT_EQ(data.source.influences[0].vertices, mesh.bones[1].influence_vertices);
    EXPECT_EQ(data.source.influences[0].weights, mesh.bones[1].influence_weights);
    EXPECT_EQ(data.source.influences[1].vertices, mesh.bones[4].influence_vertices);
    EXPECT_EQ(data.source.influences[1].weights, mesh.bones[4].influence_weights);

    for (size_t i = 0; i < 6; ++i) {
        const _mesh_bone_t& b = s.bones[i];
        expect_matrix_near(b.offset, mesh.bones[i].offset, std::string(names[i]) + " offset as stored");
        expect_matrix_near(product(b.bind, b.offset), identity(), std::string(names[i]) + " bind x offset");
        // The parent's offset is the inverse of its bind, so multiplying by it takes the bone's
        // mesh-space bind into the parent's space. A root has no parent space, and its local bind
        // is the bind itself.
        const D3DXMATRIX local = b.parent < 0 ? b.bind : product(b.bind, s.bones[b.parent].offset);
        expect_matrix_near(b.local_bind, local, std::string(names[i]) + " local bind");
    }
    // Spine's offset scales by 0.5 and moves by (-1, 0, -2): its bind
    // scales by 2 and puts the bone at (2, 0, 4) in mesh space.
    EXPECT_FLOAT_EQ(s.bones[1].bind._11, 2.0f);
    // Inverting a scale and a move divides the negated move by the scale: x is 1 / 0.5 = 2 and z
    // is 2 / 0.5 = 4. Root's offset then takes 1 off z, which leaves 3 for the local bind.
    EXPECT_FLOAT_EQ(s.bones[1].bind._41, 2.0f);
    EXPECT_FLOAT_EQ(s.bones[1].bind._43, 4.0f);
    // Relative to Root, whose offset moves by (0, 0, -1).
    EXPECT_FLOAT_EQ(s.bones[1].local_bind._43, 3.0f);

    ASSERT_EQ(s.sockets.size(), 3u);
    EXPECT_STREQ(s.sockets[0].name, "Hand");
    EXPECT_EQ(s.sockets[0].bone, 1);
    EXPECT_STREQ(s.sockets[1].name, "Ground");
    EXPECT_EQ(s.sockets[1].bone, -1) << "a bone name that matches no bone fixes the socket in mesh space";
    EXPECT_STREQ(s.sockets[2].name, "Top");
    EXPECT_EQ(s.sockets[2].bone, 3);
    for (size_t i = 0; i < 3; ++i)
        expect_matrix_near(s.sockets[i].matrix, mesh.sockets[i].matrix, "socket matrix");
}

TEST(mesh_file, skin_bones_are_numbered_over_the_bones_with_influences)
{
    // Bones 1 and 3 get influences while 0 and 2 get none, so a skin bone's number differs from
    // its bone index: skin bone 0 is B and skin bone 1 is D.
    mesh_fixture mesh = skeleton_of({bone("A", ""), bone("B", "A"), bone("C", "A"), bone("D", "C")});
    add_influences(mesh.bones[1], 0, 6, 0.5f);
    add_influences(mesh.bones[3], 2, 6, -1.0f);
    // A NaN never equals itself, so comparing the whole weight vector would fail even on a correct
    // copy. That is why the weights are checked one by one below, the first with isnan.
    mesh.bones[3].influence_weights[0] = std::numeric_limits<float>::quiet_NaN();
    const mesh_file_data data = parse_good(mesh);
    EXPECT_EQ(data.skeleton.skin_bones, (std::vector<uint32_t>{1, 3}));
    ASSERT_EQ(data.source.influences.size(), 2u);
    EXPECT_EQ(data.source.influences[0].vertices, (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(data.source.influences[1].vertices, (std::vector<uint32_t>{2, 5}));
    EXPECT_TRUE(std::isnan(data.source.influences[1].weights[0])) << "weights are handed on as stored";
    EXPECT_EQ(data.source.influences[1].weights[1], -1.0f);
}

TEST(mesh_file, bones_without_influences_make_a_rigid_mesh_that_keeps_its_skeleton)
{
    mesh_fixture mesh = skinned_mesh_fixture();
    // Only the influences go. The names, links, offsets and sockets stay, so the rest of the
    // skeleton should come out as in the full fixture.
    for (mesh_fixture_bone& b : mesh.bones) {
        b.influence_vertices.clear();
        b.influence_weights.clear();
    }
    const mesh_file_data data = parse_good(mesh);
    EXPECT_TRUE(data.source.influences.empty());
    EXPECT_TRUE(data.skeleton.skin_bones.empty());
    EXPECT_EQ(data.skeleton.bones.size(), 6u);
    EXPECT_EQ(data.skeleton.sockets.size(), 3u);
    EXPECT_FLOAT_EQ(data.skeleton.bones[1].bind._43, 4.0f) << "bind matrices are still made";
}

TEST(mesh_file, kinds_come_from_a_case_sensitive_three_character_prefix)
{
    // The rows sit around the edges of the rule: the bare prefix "FL_" is enough, "FL" is too
    // short, "Hair_FL_" has it in the wrong place, and "AL_FL_GL_" goes by its first three
    // characters alone.
    const struct {
        const char* name;
        bone_kind kind;
    } cases[] = {
        {"FL_Hair", bone_kind::fl_sway}, {"GL_Tail", bone_kind::gl_sway}, {"AL_Cape", bone_kind::al_sway},
        {"FL_", bone_kind::fl_sway},     {"fl_x", bone_kind::animated},   {"Hair_FL_", bone_kind::animated},
        {"FL", bone_kind::animated},     {"GL-x", bone_kind::animated},   {"Al_x", bone_kind::animated},
        {"", bone_kind::animated},       {"AL_FL_GL_", bone_kind::al_sway},
    };
    std::vector<mesh_fixture_bone> bones;
    for (const auto& c : cases)
        bones.push_back(bone(c.name, ""));
    const mesh_file_data data = parse_good(skeleton_of(bones));
    ASSERT_EQ(data.skeleton.bones.size(), bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
        EXPECT_EQ(data.skeleton.bones[i].kind, cases[i].kind) << '"' << cases[i].name << '"';
}

TEST(mesh_file, sway_depths_count_sway_ancestors_up_to_the_first_animated_bone)
{
    // Children before their parents in file order, so that depths are
    // worked out ahead of the loop reaching the ancestors.
    const mesh_file_data data = parse_good(skeleton_of({
        bone("FL_c", "FL_b"),     // 0: 2
        bone("FL_b", "FL_a"),     // 1: 1
        bone("FL_a", "Arm"),      // 2: 0
        bone("Arm", "GL_top"),    // 3: -1
        bone("GL_top", ""),       // 4: 0, a root
        bone("AL_x", "Nowhere"),  // 5: 0, no parent found
        bone("GL_d", "FL_c"),     // 6: 3
        bone("Hand", "FL_c"),     // 7: -1 under sway bones
        bone("AL_e", "Hand"),     // 8: 0 again under an animated bone
    }));
    // GL_d passes FL_c, FL_b and FL_a before it meets Arm, which gives 3. The walk ends at Arm, so
    // GL_top above it adds nothing. AL_e stops at once at Hand and gets 0, although sway bones lie
    // further up.
    EXPECT_EQ(depths(data.skeleton), (std::vector<int32_t>{2, 1, 0, -1, 0, 0, 3, -1, 0}));
}

TEST(mesh_file, duplicate_names_link_parents_and_sockets_to_the_first)
{
    mesh_fixture mesh = skeleton_of({bone("Twin", ""), bone("Other", ""), bone("Twin", "Other"), bone("Kid", "Twin")});
    mesh_fixture_socket socket;
    socket.name = "S";
    socket.bone = "Twin";
    mesh.sockets = {socket};
    const mesh_file_data data = parse_good(mesh);
    // Kid's parent is bone 0, not the second Twin at index 2. That second Twin still keeps its own
    // link to Other at index 1, so a duplicate is an ordinary bone that just can't be reached by
    // name.
    EXPECT_EQ(parents(data.skeleton), (std::vector<int32_t>{-1, -1, 1, 0}));
    EXPECT_EQ(data.skeleton.sockets[0].bone, 0);
}

TEST(mesh_file, the_link_closing_a_parent_cycle_is_cut)
{
    // Parents and depths are checked together because the cut decides both: the bone that loses
    // its link becomes a root with depth 0, and the depths of the others are counted from it.
    // Which link is cut depends on the file order of the bones, so reordering a row changes its
    // expected values.
    const struct {
        const char* what;
        std::vector<mesh_fixture_bone> bones;
        std::vector<int32_t> parents;
        std::vector<int32_t> depths;
    } cases[] = {
        {"its own parent", {bone("FL_self", "FL_self")}, {-1}, {0}},
        {"two bones", {bone("FL_a", "FL_b"), bone("FL_b", "FL_a")}, {1, -1}, {1, 0}},
        // Followed from FL_a, the first of the cycle in file order: a -> c ->
        // b, and b's link back to a is cut.
        {"three bones",
         {bone("Root", ""), bone("FL_a", "FL_c"), bone("FL_b", "FL_a"), bone("FL_c", "FL_b"), bone("FL_d", "FL_b")},
         {-1, 3, -1, 2, 2},
         {-1, 2, 0, 1, 1}},
        {"a chain running into a cycle", {bone("FL_x", "FL_y"), bone("FL_y", "FL_z"), bone("FL_z", "FL_y")},
         {1, 2, -1}, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        const mesh_file_data data = parse_good(skeleton_of(c.bones));
        EXPECT_EQ(parents(data.skeleton), c.parents) << c.what;
        EXPECT_EQ(depths(data.skeleton), c.depths) << c.what;
    }
}

TEST(mesh_file, an_offset_without_a_finite_inverse_gives_an_identity_bind)
{
    mesh_fixture mesh = skeleton_of({bone("Flat", ""), bone("Broken", "Flat"), bone("Child", "Broken")});
    // A zero scale on y makes the determinant 0, so this offset has no inverse.
    D3DXMatrixScaling(&mesh.bones[0].offset, 1, 0, 1);
    // The infinity is set in one element only, to show that a single non-finite value is enough to
    // give the identity.
    mesh.bones[1].offset._22 = std::numeric_limits<float>::infinity();
    D3DXMatrixTranslation(&mesh.bones[2].offset, 1, 2, 3);
    const mesh_file_data data = parse_good(mesh);
    const mesh_skeleton& s = data.skeleton;
    expect_matrix_near(s.bones[0].bind, identity(), "singular offset");
    expect_matrix_near(s.bones[0].local_bind, identity(), "a root's local bind is its bind");
    expect_matrix_near(s.bones[1].bind, identity(), "offset with an infinity");
    D3DXMATRIX moved;
    // The inverse of a move by (1, 2, 3). Child's bind comes from its own offset alone, so the
    // identity given to Broken, its parent, has no effect on it.
    D3DXMatrixTranslation(&moved, -1, -2, -3);
    expect_matrix_near(s.bones[2].bind, moved, "an invertible offset under a broken one");
}

TEST(mesh_file, names_without_a_nul_are_cut_to_29_bytes)
{
    const std::string long_name(30, 'N');
    const std::string cut(29, 'N');
    // The first bone's name and Kid's parent name have 30 characters, and Other's parent name has
    // 29. All of them must end up as the same 29 characters, so names have to be cut before they
    // are compared. Otherwise Other would become a root.
    mesh_fixture mesh = skeleton_of({bone(long_name, ""), bone("Kid", long_name), bone("Other", cut)});
    mesh_fixture_socket socket;
    socket.name = std::string(30, 'S');
    socket.bone = long_name;
    mesh.sockets = {socket};
    const mesh_file_data data = parse_good(mesh);
    EXPECT_EQ(std::string(data.skeleton.bones[0].name), cut);
    EXPECT_EQ(parents(data.skeleton), (std::vector<int32_t>{-1, 0, 0})) << "the cut names match";
    EXPECT_EQ(std::string(data.skeleton.sockets[0].name), std::string(29, 'S'));
    EXPECT_EQ(data.skeleton.sockets[0].bone, 0);
}

// There is nothing to link to, so the socket's bone must be -1 and not 0, which would index an
// empty bone array.
TEST(mesh_file, a_skeleton_of_no_bones_keeps_its_sockets_in_mesh_space)
{
    mesh_fixture mesh = skeleton_of({});
    mesh_fixture_socket socket;
    socket.name = "Floor";
    socket.bone = "";
    mesh.sockets = {socket};
    const mesh_file_data data = parse_good(mesh);
    ASSERT_EQ(data.skeleton.sockets.size(), 1u);
    EXPECT_EQ(data.skeleton.sockets[0].bone, -1);
}

TEST(mesh_file, a_chain_as_deep_as_a_file_can_hold_is_parsed_without_recursion)
{
    // The largest file the module reads holds about 85,000 bones.
    constexpr uint32_t count = 80000;
    mesh_fixture mesh = skeleton_of({});
    mesh.bones.reserve(count);
    mesh.bones.push_back(bone("Root", ""));
    // Each bone names the one just before it as its parent, which makes a single chain as long as
    // the bone list. Code that recursed per ancestor would need about 80,000 nested calls.
    for (uint32_t i = 1; i < count; ++i)
        mesh.bones.push_back(bone("FL_" + std::to_string(i), i == 1 ? "Root" : "FL_" + std::to_string(i - 1)));
    const std::vector<uint8_t> file = build_mesh_file(mesh);
    // Keeps the fixture within 16,777,215 bytes. If bones or geometry are added and this fails,
    // lower the count.
    ASSERT_LE(file.size(), 0xFFFFFFu);
    mesh_file_data data;
    ASSERT_EQ(parse(file, &data), mesh_file_check::accepted);
    EXPECT_EQ(data.skeleton.bones.back().parent, int32_t(count - 2));
    // Root is animated and FL_1 at index 1 has depth 0, so the bone at index i has depth i - 1.
    // For the last index, 79,999, that is 79,998, the same number as its parent's index.
    EXPECT_EQ(data.skeleton.bones.back().depth, int32_t(count - 2));
}

TEST(mesh_file, malformed_files_are_refused_for_their_reason_without_allocating)
{
    for (const malformed_mesh_file& bad : malformed_mesh_files()) {
        mesh_file_data data;
        std::vector<uint8_t> exact(bad.file);
        // The order matters: the copy of the file is made first, then the counter is cleared and
        // the gate opened. The gate closes again before the EXPECT macros and the name strings,
        // which may allocate themselves.
        allocations = 0;
        counting_allocations = true;
        const mesh_file_check got = parse_mesh_file(exact.data(), exact.size(), &data);
        counting_allocations = false;
        EXPECT_EQ(got, bad.expected) << bad.name;
        EXPECT_EQ(allocations.load(), 0) << bad.name;
        expect_empty(data, bad.name);
    }
    mesh_file_data data;
    EXPECT_EQ(parse_mesh_file(nullptr, 0, &data), mesh_file_check::no_data);
}

TEST(mesh_file, the_same_edits_at_their_limits_are_accepted)
{
    // Each entry pairs a description with the bytes of a file. These are the counterpart of the
    // refused files: they would catch a check that is too strict by one.
    for (const auto& limit : accepted_limit_mesh_files()) {
        mesh_file_data data;
        EXPECT_EQ(parse(limit.second, &data), mesh_file_check::accepted) << limit.first;
    }
}

TEST(mesh_file, every_truncation_is_refused_without_allocating)
{
    const std::vector<uint8_t> files[] = {build_mesh_file(rigid_mesh_fixture()),
                                          build_mesh_file(grid_mesh_fixture(2, 2)),
                                          build_mesh_file(skinned_mesh_fixture())};
    for (const std::vector<uint8_t>& file : files) {
        for (size_t length = 0; length < file.size(); ++length) {
            // Each length gets a vector of its own, so the bytes after the cut aren't simply
            // sitting behind it in the same buffer.
            std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(length));
            mesh_file_data data;
            allocations = 0;
            counting_allocations = true;
            const mesh_file_check got = parse_mesh_file(cut.empty() ? nullptr : cut.data(), cut.size(), &data);
            counting_allocations = false;
            // ASSERT stops at the first bad length, since one faulty bounds check would otherwise
            // report thousands of lengths.
            ASSERT_NE(got, mesh_file_check::accepted) << length << " of " << file.size() << " bytes";
            ASSERT_EQ(allocations.load(), 0) << length << " bytes";
            // Length 0 is left out because an empty input has its own reason, no_data. From 1 byte
            // up to one less than the header, the reason must be short_header. For longer cuts it
            // depends on where the cut falls, so only the refusal is checked.
            if (length > 0 && length < mesh_file_header_size) {
                EXPECT_EQ(got, mesh_file_check::short_header) << length;
            }
        }
    }
}

TEST(mesh_file, a_parse_replaces_what_the_output_held)
{
    // The first parse fills the skeleton and influences, which a rigid file has no data for. They
    // would survive the second parse if the output were only overwritten where the file has
    // something to say.
    mesh_file_data data = parse_good(skinned_mesh_fixture());
    ASSERT_EQ(parse(build_mesh_file(rigid_mesh_fixture()), &data), mesh_file_check::accepted);
    EXPECT_TRUE(data.skeleton.bones.empty());
    EXPECT_TRUE(data.source.influences.empty());
    std::vector<uint8_t> bad = build_mesh_file(rigid_mesh_fixture());
    // This one byte is enough to make the magic check refuse the file. The output still holds the
    // rigid mesh at this point, so a refusal has to clear it too.
    bad[0x54] = 0;
    ASSERT_EQ(parse(bad, &data), mesh_file_check::magic);
    expect_empty(data, "refused after a good parse");
}

// SetUp parses the skinned fixture anew for each test, so the sockets that one test appends or
// renames aren't seen by the next. Each starts with Hand, Ground and Top at indices 0 to 2.
class mesh_sockets : public ::testing::Test {
protected:
    void SetUp() override { data = parse_good(skinned_mesh_fixture()); }
    mesh_file_data data;
    // Must stay declared after data, which it is bound to. SetUp assigns into data and doesn't
    // replace the object, so the reference remains valid.
    mesh_skeleton& s = data.skeleton;
};

TEST_F(mesh_sockets, a_socket_name_finds_its_socket_without_appending)
{
    EXPECT_EQ(find_mesh_socket(s, "Hand"), 0u);
    EXPECT_EQ(find_mesh_socket(s, "Top"), 2u);
    EXPECT_EQ(s.sockets.size(), 3u);
}

TEST_F(mesh_sockets, a_bone_name_appends_one_socket_on_that_bone)
{
    EXPECT_EQ(find_mesh_socket(s, "GL_Tail"), 3u) << "the count before the append";
    ASSERT_EQ(s.sockets.size(), 4u);
    EXPECT_STREQ(s.sockets[3].name, "GL_Tail");
    EXPECT_EQ(s.sockets[3].bone, 4);
    expect_matrix_near(s.sockets[3].matrix, identity(), "appended socket");
    EXPECT_EQ(find_mesh_socket(s, "GL_Tail"), 3u) << "found, not appended again";
    // The next append takes index 4, directly after GL_Tail. Indices are handed out in order, and
    // those returned earlier keep their meaning.
    EXPECT_EQ(find_mesh_socket(s, "Root"), 4u);
    EXPECT_EQ(s.sockets.size(), 5u);
    EXPECT_STREQ(s.sockets[0].name, "Hand") << "earlier sockets stay as they were";
    EXPECT_EQ(s.sockets[0].bone, 1);
}

TEST_F(mesh_sockets, names_of_neither_find_nothing)
{
    EXPECT_EQ(find_mesh_socket(s, "Nobody"), no_mesh_socket);
    EXPECT_EQ(find_mesh_socket(s, "root"), no_mesh_socket) << "names compare exactly";
    EXPECT_EQ(find_mesh_socket(s, "Roo"), no_mesh_socket);
    EXPECT_EQ(find_mesh_socket(s, ""), no_mesh_socket);
    // A null name counts as not found, the same as an empty one, and appends nothing.
    EXPECT_EQ(find_mesh_socket(s, nullptr), no_mesh_socket);
    EXPECT_EQ(s.sockets.size(), 3u);
}

TEST_F(mesh_sockets, a_socket_wins_over_a_bone_of_the_same_name)
{
    // Six bytes are the five letters and the NUL, which covers the whole of "Ground". The bone
    // Spine also has index 1, so the result alone could mislead; the socket count shows that
    // nothing was appended.
    std::memcpy(s.sockets[1].name, "Spine", 6);
    EXPECT_EQ(find_mesh_socket(s, "Spine"), 1u);
    EXPECT_EQ(s.sockets.size(), 3u);
}

TEST_F(mesh_sockets, none_is_appended_past_256)
{
    // Fills up to 255 sockets with copies of Hand. Their name matches neither Root nor Top, so the
    // lookups below aren't answered by a filler.
    while (s.sockets.size() < max_mesh_sockets - 1)
        s.sockets.push_back(s.sockets[0]);
    EXPECT_EQ(find_mesh_socket(s, "Root"), 255u) << "the 256th socket can still be appended";
    const std::vector<_mesh_socket_t> before = s.sockets;
    EXPECT_EQ(find_mesh_socket(s, "FL_Hair"), no_mesh_socket);
    ASSERT_EQ(s.sockets.size(), 256u);
    EXPECT_EQ(find_mesh_socket(s, "Root"), 255u) << "sockets already there are still found";
    EXPECT_EQ(find_mesh_socket(s, "Top"), 2u);
    // The refused append must leave the list as it was, so bones and names are compared with the
    // copy taken before it.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(s.sockets[i].bone == before[i].bone && std::string(s.sockets[i].name) == before[i].name) << i;
}

}  // namespace
