// A mesh file parsed, and what it yields checked against the invariants the
// geometry and posing rely on: indices below V, parents forming a forest,
// depths and kinds by their rules, valid socket bones, skin bones in file
// order; then sockets found and appended on every bone.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/mesh_file.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/mesh_fixtures.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The search stops at the end of the array, so a name without a zero is reported and not read
// past.
bool terminated(const char (&name)[mesh_name_size])
{
    return std::memchr(name, 0, mesh_name_size) != nullptr;
}

void check_skeleton(const mesh_file_data& data)
{
    const mesh_skeleton& s = data.skeleton;
    const int32_t count = int32_t(s.bones.size());
    for (int32_t b = 0; b < count; ++b) {
        const _mesh_bone_t& bone = s.bones[b];
        check(terminated(bone.name));
        check(bone.parent >= -1 && bone.parent < count);
        // A forest: every chain reaches a root within count steps.
        int32_t at = b, steps = 0;
        // A chain through all bones reaches -1 after count steps, so one step more proves a loop.
        // With two bones that are each other's parent, the walk stops after three steps with at
        // still on a bone.
        while (at != -1 && steps <= count) {
            at = s.bones[at].parent;
            ++steps;
        }
        check(at == -1);
        if (bone.kind == bone_kind::animated) {
            check(bone.depth == -1);
        } else {
            const int32_t p = bone.parent;
            const bool sway_parent = p != -1 && s.bones[p].kind != bone_kind::animated;
            // Depth counts from the nearest animated ancestor or the root: a bone that is not
            // animated has depth 0 below an animated one, its own such child 1, the next 2.
            check(bone.depth == (sway_parent ? s.bones[p].depth + 1 : 0));
        }
    }
    for (const _mesh_socket_t& socket : s.sockets) {
        check(terminated(socket.name));
        check(socket.bone >= -1 && socket.bone < count);
    }
    check(s.skin_bones.size() == data.source.influences.size());
    // Entry j of skin_bones belongs to entry j of the influences. Strictly rising bone numbers
    // mean file order and also that no bone appears twice.
    for (size_t j = 0; j < s.skin_bones.size(); ++j) {
        check(s.skin_bones[j] < s.bones.size());
        check(j == 0 || s.skin_bones[j] > s.skin_bones[j - 1]);
        const mesh_bone_influences& influences = data.source.influences[j];
        // A listed skin bone moves at least one vertex, and its vertices and weights pair up by
        // index.
        check(!influences.vertices.empty() && influences.vertices.size() == influences.weights.size());
        for (uint32_t v : influences.vertices)
            check(v < data.source.vertex_count);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mesh_file_data mesh;
    if (parse_mesh_file(data, size, &mesh) != mesh_file_check::accepted)
        return 0;
    const mesh_source& source = mesh.source;
    check(source.vertices.size() == source.vertex_count);
    check(source.indices.size() == size_t(source.face_count) * 3);
    check(source.attributes.size() == source.face_count);
    for (uint32_t index : source.indices)
        check(index < source.vertex_count);
    check_skeleton(mesh);

    // This reference is not const because find_mesh_socket may append to the list it searches.
    mesh_skeleton& s = mesh.skeleton;
    const size_t file_sockets = s.sockets.size();
    for (size_t b = 0; b < s.bones.size(); ++b) {
        const size_t before = s.sockets.size();
        const uint32_t found = find_mesh_socket(s, s.bones[b].name);
        // A lookup by an existing bone's name may fail only when the list is full, and then it
        // must leave the list as it was.
        if (found == no_mesh_socket) {
            check(before >= max_mesh_sockets && s.sockets.size() == before);
            continue;
        }
        check(found < s.sockets.size() && std::strcmp(s.sockets[found].name, s.bones[b].name) == 0);
        // Either a socket of that name was there already and the list kept its length, or one was
        // added at the end, which needs room below max_mesh_sockets.
        check(s.sockets.size() == before || (s.sockets.size() == before + 1 && found == before &&
                                             before < max_mesh_sockets));
    }
    check(s.sockets.size() >= file_sockets);
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    // The two bones name each other as parent. The parser has to refuse or break that loop, as
    // check_skeleton accepts nothing but a forest.
    mesh_fixture small = grid_mesh_fixture(1, 1);
    small.has_skeleton = true;
    mesh_fixture_bone a;
    a.name = "FL_a";
    a.parent = "FL_b";
    add_influences(a, 0, 4, 0.5f);
    mesh_fixture_bone b;
    b.name = "FL_b";
    b.parent = "FL_a";
    mesh_fixture_socket socket;
    socket.name = "S";
    socket.bone = "FL_b";
    small.bones = {a, b};
    small.sockets = {socket};
    return {build_mesh_file(rigid_mesh_fixture()), build_mesh_file(skinned_mesh_fixture()),
            build_mesh_file(small)};
}
