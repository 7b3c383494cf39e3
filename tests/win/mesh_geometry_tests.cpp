// Mesh geometry on Wine's real Direct3D 9 behind the Direct3D double, which
// rewrites the adapter's capabilities into each skinning form and vertex
// processing mode and fails buffer creation on demand; the D3DX wrappers
// fail the stand-in's calls and count what stays alive.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu_object.h"
#include "model/mesh_geometry.h"
#include "model/mesh_media.h"
#include "tests/win/d3dx_mesh_faults.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tools/mesh_fixtures.h"

namespace {

// A hardware-transform card that is not pure, with the given shader support.
caps_script& transform_card(direct3d_script& s, uint32_t vertex_shader_version, uint32_t shader_constants)
{
    // Edits the first adapter, the one start creates its device on. The reference is returned so
    // that a caller can add blending limits to the same record.
    caps_script& caps = s.adapters[0].caps;
    caps.hardware_transform = true;
    caps.pure_device = false;
    caps.vertex_shader_version = vertex_shader_version;
    caps.max_vertex_shader_const = shader_constants;
    return caps;
}
// Reports vertex shader 3.0 with 256 constants, which the tests expect to select the shader form.
void shader_card(direct3d_script& s)
{
    transform_card(s, 0xFFFE0300, 256);
}
// No vertex shaders, but a highest blend matrix index of 11, so indices 0 to 11 give a palette of
// 12.
void indexed_card(direct3d_script& s)
{
    caps_script& caps = transform_card(s, 0, 0);
    caps.max_vertex_blend_matrix_index = 11;
    caps.max_vertex_blend_matrices = 4;
}
// A highest matrix index of 0 rules out an indexed palette, while four blend matrices still allow
// blending without indices.
void blending_card(direct3d_script& s)
{
    caps_script& caps = transform_card(s, 0, 0);
    caps.max_vertex_blend_matrix_index = 0;
    caps.max_vertex_blend_matrices = 4;
}
// One blend matrix means no blending between bones, so neither fixed-function form is left to the
// hardware.
void no_blending_card(direct3d_script& s)
{
    blending_card(s);
    s.adapters[0].caps.max_vertex_blend_matrices = 1;
}
void mixed_card(direct3d_script& s)
{
    profile_mixed_vertex_processing(s);
}
// The card profile has to come first, because transform_card turns hardware_transform on and would
// undo this setting.
void software_card(direct3d_script& s, void (*card)(direct3d_script&))
{
    card(s);
    s.adapters[0].caps.hardware_transform = false;
}

// Tests call start with a card profile, build into geometry, then free it before destroying the
// device. Tests that loop over several cards repeat that whole cycle. TearDown performs the same
// cleanup for a test that stopped early at an assertion.
class mesh_geometry_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_block();
        ASSERT_NE(window.handle(), nullptr);
        // Must be in place before start creates the device, since that is how the Direct3D double
        // gets between the code and the real library.
        win32.get_proc_address = get_proc_address_through_double;
        // An empty fault lets the calls through while the wrappers count live objects for the
        // check in TearDown.
        install_mesh_faults({});
    }
    void TearDown() override
    {
        d3dx_mesh_calls = d3dx_mesh_defaults;
        // This is null when the test freed its own geometry, and non-null when an assertion ended
        // the test first. The free comes before the leak check and before the device goes.
        free_mesh_geometry(geometry);
        EXPECT_TRUE(mesh_faults_leave_nothing());
        // The double is looked up before the device is destroyed, because its list of release
        // results is read afterwards.
        direct3d_double* d3d = direct3d_double::latest();
        destroy_current_device();
        // Every buffer holds the device: a leaked one keeps it alive.
        if (d3d && !d3d->real_device_releases.empty()) {
            EXPECT_EQ(d3d->real_device_releases.back(), 0u);
        }
        // The hook and the skinning choice are globals, so they are cleared for the next test once
        // the device has gone.
        release_direct3d();
        prepare_direct3d_double = nullptr;
        skinning_mode = 0;
        skinning_palette_size = 0;
    }

    // The script is stored in the hook before the device is created, so that the capabilities are
    // already rewritten when the adapter is examined. The skinning mode is then chosen from the
    // resulting gpu. A failed assertion leaves this helper without stopping the test.
    void start(std::function<void(direct3d_script&)> script)
    {
        prepare_direct3d_double = [script](direct3d_double& d3d) { script(d3d.script); };
        ASSERT_TRUE(create_device_on_first_adapter(window.handle(), true, 64, 64)) << "device_error " << device_error;
        gpu = static_cast<_gpu_t*>(current_gpu);
        ASSERT_NE(gpu, nullptr);
        choose_skinning_mode(gpu);
    }

    direct3d_double& d3d() { return *direct3d_double::latest(); }
    // The cases below expect 2 on hardware cards, 1 on mixed ones and 0 when hardware transform is
    // off.
    uint32_t processing() { return gpu->get_creation_settings()->vertex_processing_mode; }

    seam_guard guard;
    test_window window{64, 64};
    _gpu_t* gpu = nullptr;
    mesh_geometry* geometry = nullptr;
};

// Goes through the file builder and the real parser, so the tests build from the same kind of
// source that a loaded mesh has.
mesh_source parsed_source(const mesh_fixture& fixture)
{
    mesh_file_data data;
    const std::vector<uint8_t> file = build_mesh_file(fixture);
    EXPECT_EQ(parse_mesh_file(file.data(), file.size(), &data), mesh_file_check::accepted);
    return data.source;
}

// A grid whose faces run in reverse, so the attribute sort has work to do.
mesh_source scrambled_grid()
{
    mesh_source source = parsed_source(grid_mesh_fixture(4, 3));
    const uint32_t faces = source.face_count;
    std::vector<uint32_t> indices(source.indices.size()), attributes(faces);
    for (uint32_t f = 0; f < faces; ++f) {
        // Moves a face's three indices together, which keeps its winding. With ten faces, face 0
        // would receive indices 27 to 29, those of face 9, and the attribute moves along with
        // them.
        std::copy_n(&source.indices[size_t(faces - 1 - f) * 3], 3, &indices[size_t(f) * 3]);
        attributes[f] = source.attributes[faces - 1 - f];
    }
    source.indices = indices;
    source.attributes = attributes;
    return source;
}

// A fan of triangles around vertex 0 whose corners carry bones_per_corner
// bones each, all distinct within a face.
mesh_source fan_with_bones(uint32_t triangles, uint32_t bones_per_corner)
{
    // Triangles share no vertices: each takes three of its own and the indices simply count up.
    // Vertex v is therefore corner v % 3 of face v / 3.
    mesh_source s;
    s.vertex_count = triangles * 3;
    s.face_count = triangles;
    for (uint32_t v = 0; v < s.vertex_count; ++v)
        s.vertices.push_back({float(v % 7), float(v / 7), float(v % 3), float(v) / 8, 0.25f});
    for (uint32_t i = 0; i < s.vertex_count; ++i)
        s.indices.push_back(i);
    // One attribute for the whole mesh, so a split into several ranges could come just from the
    // bones.
    s.attributes.assign(triangles, 0);
    const uint32_t bones = 3 * bones_per_corner;
    s.influences.resize(bones);
    for (uint32_t v = 0; v < s.vertex_count; ++v)
        for (uint32_t k = 0; k < bones_per_corner; ++k) {
            // With two bones per corner, vertex 4 is corner 1 and gets bones 2 and 3 with weights
            // 1 and 2. The weights do not add up to 1, and faces reuse the same bones, so the bone
            // count stays at three times bones_per_corner.
            const uint32_t bone = (v % 3) * bones_per_corner + k;
            s.influences[bone].vertices.push_back(v);
            s.influences[bone].weights.push_back(1.0f + float(k));
        }
    return s;
}

// Lets one type describe both kinds of buffer. For a vertex buffer the format is left at
// D3DFMT_UNKNOWN.
struct buffer_facts {
    D3DPOOL pool;
    DWORD usage;
    D3DFORMAT format;  // of the index buffer
};

buffer_facts vertex_facts(IDirect3DVertexBuffer9* buffer)
{
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    return {desc.Pool, desc.Usage, D3DFMT_UNKNOWN};
}

buffer_facts index_facts(IDirect3DIndexBuffer9* buffer)
{
    D3DINDEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    return {desc.Pool, desc.Usage, desc.Format};
}

// The vertices of each face of the geometry, read back from its buffers.
std::vector<std::array<mesh_vertex, 3>> geometry_triangles(const mesh_geometry& g, uint32_t faces)
{
    // The faces argument sets how many triangles are read, so it must not exceed what the index
    // buffer holds.
    std::vector<std::array<mesh_vertex, 3>> out(faces);
    void* vertices = nullptr;
    void* indices = nullptr;
    // An offset and size of 0 lock the whole buffer, and the read-only flag declares that nothing
    // will be written.
    EXPECT_EQ(g.vertices->Lock(0, 0, &vertices, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(g.indices->Lock(0, 0, &indices, D3DLOCK_READONLY), D3D_OK);
    // The index width is taken from the buffer itself: reading 16-bit indices as 32-bit ones would
    // join two neighbours into one wrong index.
    const bool wide = index_facts(g.indices).format == D3DFMT_INDEX32;
    for (uint32_t f = 0; f < faces; ++f)
        for (int c = 0; c < 3; ++c) {
            const size_t at = size_t(f) * 3 + c;
            const uint32_t index = wide ? static_cast<uint32_t*>(indices)[at] : static_cast<uint16_t*>(indices)[at];
            const uint8_t* vertex = static_cast<uint8_t*>(vertices) + size_t(index) * g.stride;
            // Position first, texture coordinates last.
            std::memcpy(&out[f][c].x, vertex, 12);
            // Counting back from the end of the vertex skips any blend weights and indices in the
            // middle. With a stride of 20 the coordinates start at byte 12, and with two stored
            // weights and a stride of 28 at byte 20.
            std::memcpy(&out[f][c].u, vertex + g.stride - 8, 8);
        }
    g.indices->Unlock();
    g.vertices->Unlock();
    return out;
}

// Compares bit for bit with no tolerance, which works because positions and texture coordinates
// should be carried over unchanged.
bool same_vertex(const mesh_vertex& a, const mesh_vertex& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Each face of the geometry is a source face, corner for corner from some
// rotation, and every source face appears once.
void expect_same_faces(const mesh_source& source, const std::vector<std::array<mesh_vertex, 3>>& faces,
                       const std::vector<uint32_t>& face_attributes)
{
    // A source face can be matched once, so a duplicated face in the result fails. That covers the
    // whole source when the result has as many faces as the source, and face_attributes needs one
    // entry for each of them.
    std::vector<bool> used(source.face_count, false);
    for (size_t f = 0; f < faces.size(); ++f) {
        bool found = false;
        for (uint32_t s = 0; s < source.face_count && !found; ++s) {
            if (used[s] || source.attributes[s] != face_attributes[f]) continue;
            // Tries the three rotations, for example r = 1 compares corners 0, 1, 2 with source
            // corners 1, 2, 0. A mirrored face matches none of them, so flipped winding is caught.
            for (int r = 0; r < 3 && !found; ++r) {
                bool all = true;
                for (int c = 0; c < 3; ++c)
                    all &= same_vertex(faces[f][c], source.vertices[source.indices[s * 3 + (c + r) % 3]]);
                if (all) found = used[s] = true;
            }
        }
        EXPECT_TRUE(found) << "face " << f;
    }
}

TEST_F(mesh_geometry_test, the_skinning_form_follows_the_adapter)
{
    struct mode_case {
        const char* name;
        std::function<void(direct3d_script&)> card;
        uint32_t mode, palette;
    };
    // As the cases show, mode 2 is the shader form, 1 the indexed form and 0 the blended form,
    // which has no palette. A card with neither kind of blending still gets the indexed form, with
    // a palette of 256.
    const mode_case cases[] = {
        {"vs 3.0 with 256 constants", shader_card, 2, 83},
        {"vs 1.1 with 40 constants",
         [](direct3d_script& s) {
             // The blending profile sets the shader fields to zero, so it has to run before they
             // are filled in. Shaders with 40 constants are then passed over in favour of
             // blending.
             blending_card(s);
             s.adapters[0].caps.vertex_shader_version = 0xFFFE0101;
             s.adapters[0].caps.max_vertex_shader_const = 40;
         },
         0, 0},
        {"no shaders, blend matrix index 11", indexed_card, 1, 12},
        {"two blend matrices", mixed_card, 0, 0},
        {"neither", no_blending_card, 1, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.card);
        EXPECT_EQ(skinning_mode, c.mode);
        EXPECT_EQ(skinning_palette_size, c.palette);
        // Capabilities are fixed when the device is created, so the next card needs a new device
        // and a new Direct3D object.
        destroy_current_device();
        release_direct3d();
    }
}

TEST_F(mesh_geometry_test, a_rigid_mesh_is_sorted_into_attribute_ranges)
{
    for (bool software : {false, true}) {
        SCOPED_TRACE(software ? "software processing" : "hardware processing");
        // Both runs use the same shader card, so the sole difference is whether hardware transform
        // is reported.
        start([software](direct3d_script& s) { software ? software_card(s, shader_card) : shader_card(s); });
        const mesh_source source = scrambled_grid();
        geometry = build_mesh_geometry(source, gpu);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->max_influences, 0u);
        EXPECT_EQ(geometry->palette_size, 0u);
        EXPECT_EQ(geometry->fvf, DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
        // Three position floats and two texture floats take 12 + 8 = 20 bytes.
        EXPECT_EQ(geometry->stride, 20u);
        const D3DPOOL pool = software ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED;
        EXPECT_EQ(vertex_facts(geometry->vertices).pool, pool);
        EXPECT_EQ(index_facts(geometry->indices).pool, pool);
        EXPECT_EQ(index_facts(geometry->indices).format, D3DFMT_INDEX16);

        ASSERT_EQ(geometry->range_count, 3u);
        const auto* ranges = static_cast<const D3DXATTRIBUTERANGE*>(geometry->ranges->GetBufferPointer());
        // Expands the ranges into one attribute per face, so ranges of 2 and 3 faces would give 0,
        // 0, 1, 1, 1. The face comparison can then check that a face landed in the right range.
        std::vector<uint32_t> face_attributes;
        uint32_t next_face = 0;
        for (uint32_t r = 0; r < geometry->range_count; ++r) {
            EXPECT_EQ(ranges[r].AttribId, r);
            // Ranges must follow one another without gaps or overlaps. Together with the total
            // checked after the loop, this means that they cover the faces exactly.
            EXPECT_EQ(ranges[r].FaceStart, next_face);
            next_face += ranges[r].FaceCount;
            face_attributes.insert(face_attributes.end(), ranges[r].FaceCount, ranges[r].AttribId);
        }
        EXPECT_EQ(next_face, source.face_count);
        expect_same_faces(source, geometry_triangles(*geometry, source.face_count), face_attributes);
        EXPECT_TRUE(finish_mesh_geometry(*geometry, gpu));
        EXPECT_EQ(geometry->declaration, nullptr);

        // The buffers hold the device, so they are freed before it is destroyed. Clearing the
        // pointer keeps TearDown from freeing the geometry a second time.
        free_mesh_geometry(geometry);
        geometry = nullptr;
        destroy_current_device();
        release_direct3d();
    }
}

TEST_F(mesh_geometry_test, indices_widen_past_65535_vertices)
{
    start(shader_card);
    // The two counts sit on either side of the switch: 65535 vertices have a highest index of
    // 65534 and stay at 16 bits, while 65536 reach index 65535 and need the wide format.
    for (uint32_t vertex_count : {65535u, 65536u}) {
        SCOPED_TRACE(vertex_count);
        mesh_source source;
        source.vertex_count = vertex_count;
        source.face_count = 2;
        // The vertex number is stored as x, which a float holds exactly at this size, so a wrong
        // index shows up as a different vertex.
        for (uint32_t v = 0; v < vertex_count; ++v)
            source.vertices.push_back({float(v), 0, 0, 0, 0});
        const uint32_t last = vertex_count - 1;
        // The faces use both ends of the vertex range. With 65536 vertices they are 0, 65535,
        // 65534 and 65533, 1, 65535.
        source.indices = {0, last, last - 1, last - 2, 1, last};
        source.attributes = {0, 0};
        geometry = build_mesh_geometry(source, gpu);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(index_facts(geometry->indices).format, vertex_count > 65535 ? D3DFMT_INDEX32 : D3DFMT_INDEX16);
        expect_same_faces(source, geometry_triangles(*geometry, 2), {0, 0});
        free_mesh_geometry(geometry);
        geometry = nullptr;
    }
}

// Pairs a card with the expected outcome: the processing mode, whether vertices carry matrix
// indices, the pool, and whether finishing replaces the vertex format with a declaration.
struct skinned_case {
    const char* name;
    std::function<void(direct3d_script&)> card;
    uint32_t processing;
    bool indexed;
    D3DPOOL pool;
    bool declaration;
};

TEST_F(mesh_geometry_test, a_skinned_fixture_builds_in_each_form)
{
    const skinned_case cases[] = {
        {"shader mode", shader_card, 2, true, D3DPOOL_MANAGED, true},
        {"shader mode, software processing", [](direct3d_script& s) { software_card(s, shader_card); }, 0, true,
         D3DPOOL_SYSTEMMEM, true},
        {"indexed mode", indexed_card, 2, true, D3DPOOL_MANAGED, false},
        {"indexed mode, software processing", [](direct3d_script& s) { software_card(s, indexed_card); }, 0, true,
         D3DPOOL_SYSTEMMEM, true},
        // Neither blending kind: indexed under mixed processing, in system
        // memory, and one influence sends it to the shader path.
        {"indexed by software", no_blending_card, 1, true, D3DPOOL_SYSTEMMEM, true},
        {"blended mode", blending_card, 2, false, D3DPOOL_MANAGED, false},
        {"blended mode, mixed processing", mixed_card, 1, false, D3DPOOL_MANAGED, false},
        {"blended mode, software processing", [](direct3d_script& s) { software_card(s, blending_card); }, 0, false,
         D3DPOOL_SYSTEMMEM, false},
    };
    // Parsing needs no device, so one source serves all the cases and differences between them
    // come from the card.
    const mesh_source source = parsed_source(skinned_mesh_fixture());
    const uint32_t skin_bones = uint32_t(source.influences.size());
    ASSERT_EQ(skin_bones, 2u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.card);
        ASSERT_EQ(processing(), c.processing);
        geometry = build_mesh_geometry(source, gpu);
        ASSERT_NE(geometry, nullptr);
        EXPECT_GE(geometry->max_influences, 1u);
        EXPECT_LE(geometry->max_influences, 4u);
        EXPECT_EQ(vertex_facts(geometry->vertices).pool, c.pool);
        EXPECT_EQ(index_facts(geometry->indices).format, D3DFMT_INDEX16);
        // Saved before finish_mesh_geometry, which sets the field to 0 when it makes a
        // declaration. The other cases compare against this copy to show that nothing changed.
        const DWORD fvf = geometry->fvf;
        // This flag says that the last blend value holds four packed matrix indices, which just
        // the indexed form needs.
        EXPECT_EQ((fvf & D3DFVF_LASTBETA_UBYTE4) != 0, c.indexed);
        // The palette is sized by the skin's 2 bones here, not by the larger limit of the card.
        EXPECT_EQ(geometry->palette_size, c.indexed ? skin_bones : 0u);

        const auto* combos = static_cast<const D3DXBONECOMBINATION*>(geometry->ranges->GetBufferPointer());
        // This is the length of a combination's bone list: the palette size in the indexed form,
        // the influence count in the blended one. Reading further would run past the list.
        const uint32_t slots = c.indexed ? geometry->palette_size : geometry->max_influences;
        std::vector<uint32_t> face_attributes;
        uint32_t next_face = 0;
        for (uint32_t r = 0; r < geometry->range_count; ++r) {
            EXPECT_EQ(combos[r].FaceStart, next_face);
            next_face += combos[r].FaceCount;
            face_attributes.insert(face_attributes.end(), combos[r].FaceCount, combos[r].AttribId);
            // A slot without a bone holds 0xFFFFFFFF, which must be accepted next to the real ids
            // 0 and 1.
            for (uint32_t j = 0; j < slots; ++j)
                EXPECT_TRUE(combos[r].BoneId[j] < skin_bones || combos[r].BoneId[j] == 0xFFFFFFFF);
        }
        EXPECT_EQ(next_face, source.face_count);
        // The blended form keeps an influence count per range, derived from the bone ids in use.
        // The indexed form leaves the list empty.
        if (c.indexed) {
            EXPECT_TRUE(geometry->range_influences.empty());
        } else {
            ASSERT_EQ(geometry->range_influences.size(), geometry->range_count);
            for (uint32_t r = 0; r < geometry->range_count; ++r)
                EXPECT_EQ(geometry->range_influences[r], bone_combination_influences(combos[r].BoneId, slots));
        }
        expect_same_faces(source, geometry_triangles(*geometry, source.face_count), face_attributes);

        ASSERT_TRUE(finish_mesh_geometry(*geometry, gpu));
        if (c.declaration) {
            EXPECT_EQ(geometry->fvf, 0u);
            ASSERT_NE(geometry->declaration, nullptr);
            // Leaves room for the longest declaration plus its end marker.
            D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
            UINT count = MAXD3DDECLLENGTH + 1;
            ASSERT_EQ(geometry->declaration->GetDeclaration(elements, &count), D3D_OK);
            // The matrix indices must be declared as D3DCOLOR rather than the UBYTE4 that the
            // vertex format flag describes, so the element type is checked along with its usage.
            bool colour_indices = false;
            for (UINT i = 0; i < count; ++i)
                colour_indices |= elements[i].Usage == D3DDECLUSAGE_BLENDINDICES &&
                                  elements[i].Type == D3DDECLTYPE_D3DCOLOR;
            EXPECT_TRUE(colour_indices);
        } else {
            EXPECT_EQ(geometry->fvf, fvf);
            EXPECT_EQ(geometry->declaration, nullptr);
        }
        free_mesh_geometry(geometry);
        geometry = nullptr;
        destroy_current_device();
        release_direct3d();
    }
}

TEST_F(mesh_geometry_test, one_skin_bone_is_blended_in_every_mode)
{
    mesh_source source = parsed_source(skinned_mesh_fixture());
    // Dropping the second bone leaves vertices with at most one influence. The shader and indexed
    // cards, which index a two-bone skin, must now use the blended form too.
    source.influences.resize(1);
    for (auto card : {shader_card, indexed_card, no_blending_card, blending_card}) {
        start(card);
        geometry = build_mesh_geometry(source, gpu);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->palette_size, 0u);
        EXPECT_EQ(geometry->max_influences, 1u);
        // The last weight is implied by the others, so a single influence stores none and the
        // format equals that of a rigid mesh.
        EXPECT_EQ(geometry->fvf, DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
        EXPECT_EQ(geometry->range_influences.size(), geometry->range_count);
        ASSERT_TRUE(finish_mesh_geometry(*geometry, gpu));
        EXPECT_EQ(geometry->declaration, nullptr);
        free_mesh_geometry(geometry);
        geometry = nullptr;
        destroy_current_device();
        release_direct3d();
    }
}

TEST_F(mesh_geometry_test, blended_faces_beyond_the_adapter_are_cloned_for_software_processing)
{
    const mesh_source source = fan_with_bones(6, 1);  // three matrices a face
    struct clone_case {
        const char* name;
        std::function<void(direct3d_script&)> card;
        bool clone;
        D3DPOOL pool;
    };
    // The faces need three matrices. An adapter with two is short by one, so under mixed
    // processing the mesh is cloned. With software processing, or with four matrices, the first
    // mesh is kept.
    const clone_case cases[] = {
        {"two blend matrices, mixed processing", mixed_card, true, D3DPOOL_MANAGED},
        {"two blend matrices, software processing",
         [](direct3d_script& s) { software_card(s, mixed_card); }, false, D3DPOOL_SYSTEMMEM},
        {"four blend matrices", blending_card, false, D3DPOOL_MANAGED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Installing again restarts the counts, so the number of clones seen belongs to this case
        // alone.
        install_mesh_faults({});
        start(c.card);
        geometry = build_mesh_geometry(source, gpu);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->max_influences, 3u);
        // Three influences store two weights, since the third is what remains of 1.
        EXPECT_EQ(geometry->fvf, DWORD(D3DFVF_XYZB2 | D3DFVF_TEX1));
        EXPECT_EQ(mesh_faults_seen().clones, c.clone ? 1 : 0);
        const buffer_facts facts = vertex_facts(geometry->vertices);
        EXPECT_EQ(facts.pool, c.pool);
        // The usage flag marks the clone's buffers for software processing on a mixed device. The
        // device that runs wholly in software gets system memory and no flag.
        EXPECT_EQ((facts.usage & D3DUSAGE_SOFTWAREPROCESSING) != 0, c.clone);
        EXPECT_EQ((index_facts(geometry->indices).usage & D3DUSAGE_SOFTWAREPROCESSING) != 0, c.clone);
        // The faces share one attribute and the same three bones, so nothing forces a second
        // range.
        ASSERT_EQ(geometry->range_count, 1u);
        EXPECT_EQ(geometry->range_influences, std::vector<uint32_t>{3});
        free_mesh_geometry(geometry);
        geometry = nullptr;
        EXPECT_TRUE(mesh_faults_leave_nothing());
        destroy_current_device();
        release_direct3d();
    }
}

TEST_F(mesh_geometry_test, more_than_four_influences_end_without_geometry)
{
    start(blending_card);
    // Corners of 2, 2 and 1 bones: five matrices on each face.
    mesh_source source = fan_with_bones(4, 2);
    // Bone 5 is the second bone of corner 2, as 2 * 2 + 1 = 5. Emptying it leaves that corner with
    // bone 4 and brings the face from six matrices to five, just over the limit of four.
    source.influences[5].vertices.clear();
    source.influences[5].weights.clear();
    geometry = build_mesh_geometry(source, gpu);
    EXPECT_EQ(geometry, nullptr);
    // The refusal comes after meshes have been made, so the null result alone would not show that
    // they were released.
    EXPECT_TRUE(mesh_faults_leave_nothing());
}

TEST_F(mesh_geometry_test, a_failed_step_leaves_nothing_alive)
{
    // A case injects its failure either through the D3DX wrappers, with fault and mesh_number, or
    // through the device, with extra and the fault set to none.
    struct fault_case {
        const char* name;
        mesh_fault fault;
        int mesh_number;
        bool skinned;
        std::function<void(direct3d_script&)> extra;
    };
    // Queues the given number of successes and then one failure. With 2, the first two creations
    // succeed and the third reports that video memory ran out.
    const auto fail_first = [](device_method method, int successes) {
        return [method, successes](direct3d_script& s) {
            auto& results = s.device.results[method];
            results.assign(size_t(successes), D3D_OK);
            results.push_back(D3DERR_OUTOFVIDEOMEMORY);
        };
    };
    // The device cases pick a mesh by counting creations: for a skinned source the first buffer
    // belongs to the source mesh, the second to the converted mesh and the third to the software
    // clone.
    const fault_case cases[] = {
        {"mesh creation", mesh_fault::create_mesh, 0, false, nullptr},
        {"source vertex lock", mesh_fault::lock_vertex_buffer, 0, false, nullptr},
        {"source index lock", mesh_fault::lock_index_buffer, 0, false, nullptr},
        {"source attribute lock", mesh_fault::lock_attribute_buffer, 0, false, nullptr},
        {"adjacency", mesh_fault::generate_adjacency, 0, false, nullptr},
        {"optimisation", mesh_fault::optimize_inplace, 0, false, nullptr},
        {"attribute table", mesh_fault::get_attribute_table, 0, false, nullptr},
        {"range buffer", mesh_fault::create_buffer, 0, false, nullptr},
        {"kept vertex buffer", mesh_fault::get_vertex_buffer, 0, false, nullptr},
        {"kept index buffer", mesh_fault::get_index_buffer, 0, false, nullptr},
        {"vertex buffer creation", mesh_fault::none, 0, false, fail_first(device_method::create_vertex_buffer, 0)},
        {"index buffer creation", mesh_fault::none, 0, false, fail_first(device_method::create_index_buffer, 0)},
        {"skin information", mesh_fault::create_skin_info, 0, true, nullptr},
        {"bone influence", mesh_fault::set_bone_influence, 0, true, nullptr},
        {"skinned adjacency", mesh_fault::generate_adjacency, 0, true, nullptr},
        {"conversion", mesh_fault::convert, 0, true, nullptr},
        {"skinned source vertex lock", mesh_fault::lock_vertex_buffer, 0, true, nullptr},
        {"converted vertex buffer creation", mesh_fault::none, 0, true,
         fail_first(device_method::create_vertex_buffer, 1)},
        {"converted index buffer creation", mesh_fault::none, 0, true,
         fail_first(device_method::create_index_buffer, 1)},
        {"software clone", mesh_fault::clone, 1, true, nullptr},
        {"clone's vertex buffer", mesh_fault::get_vertex_buffer, 2, true, nullptr},
        {"clone's index buffer", mesh_fault::get_index_buffer, 2, true, nullptr},
        {"clone's buffer creation", mesh_fault::none, 0, true, fail_first(device_method::create_vertex_buffer, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clone cases need faces beyond the adapter's two matrices.
        start([&c](direct3d_script& s) {
            // The card profile is applied first and the queued results after it, both before the
            // device exists.
            mixed_card(s);
            if (c.extra) c.extra(s);
        });
        // Installed once the device is up, so the fault applies to the geometry build and not to
        // the start.
        install_mesh_faults({c.fault, c.mesh_number, E_FAIL});
        const mesh_source source = c.skinned ? fan_with_bones(6, 1) : scrambled_grid();
        geometry = build_mesh_geometry(source, gpu);
        EXPECT_EQ(geometry, nullptr);
        // Proves that the planned fault was reached, since a null result could also come from some
        // other failure. Device failures do not pass through these wrappers and so are not counted
        // there.
        if (c.fault != mesh_fault::none) {
            EXPECT_GE(mesh_faults_seen().faults_hit, 1);
        }
        EXPECT_TRUE(mesh_faults_leave_nothing());
        // Taken while the device is alive, then read between destroying the device and releasing
        // Direct3D. A last release count of 0 means that no leftover buffer still holds the
        // device.
        direct3d_double* double_made = direct3d_double::latest();
        destroy_current_device();
        ASSERT_FALSE(double_made->real_device_releases.empty());
        EXPECT_EQ(double_made->real_device_releases.back(), 0u);
        release_direct3d();
    }
}

// The size comes from the buffer's description. If the lock fails, the result is that many zero
// bytes, and no error is reported.
std::vector<uint8_t> buffer_bytes(IDirect3DVertexBuffer9* buffer)
{
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    std::vector<uint8_t> bytes(desc.Size);
    void* data = nullptr;
    if (SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) {
        std::memcpy(bytes.data(), data, bytes.size());
        buffer->Unlock();
    }
    return bytes;
}

// The index version compares width as well as content, since the same indices at 32 bits fill
// twice as many bytes.
std::vector<uint8_t> buffer_bytes(IDirect3DIndexBuffer9* buffer)
{
    D3DINDEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    std::vector<uint8_t> bytes(desc.Size);
    void* data = nullptr;
    if (SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) {
        std::memcpy(bytes.data(), data, bytes.size());
        buffer->Unlock();
    }
    return bytes;
}

// The combinations by value: every field and the bone ids, not the
// pointers.
std::vector<DWORD> combination_values(const mesh_geometry& g, uint32_t slots)
{
    // The bone lists sit at different addresses in two builds, so the ids are copied out and the
    // pointers left aside. The slots argument must not exceed the length of those lists.
    std::vector<DWORD> out;
    const auto* combos = static_cast<const D3DXBONECOMBINATION*>(g.ranges->GetBufferPointer());
    for (uint32_t r = 0; r < g.range_count; ++r) {
        out.insert(out.end(), {combos[r].AttribId, combos[r].FaceStart, combos[r].FaceCount, combos[r].VertexStart,
                               combos[r].VertexCount});
        out.insert(out.end(), combos[r].BoneId, combos[r].BoneId + slots);
    }
    return out;
}

TEST_F(mesh_geometry_test, the_loader_thread_builds_the_same_geometry_as_the_main_thread)
{
    start(shader_card);
    // Direct3D 9 needs its multithreaded flag before a second thread may call the device, so the
    // test stops here without it.
    ASSERT_EQ(gpu->get_creation_settings()->multithreaded, 1u);
    for (const mesh_source& source : {parsed_source(skinned_mesh_fixture()), fan_with_bones(6, 1)}) {
        mesh_geometry* on_loader = nullptr;
        // The thread is joined before the main thread builds, so the builds do not overlap. The
        // test covers which thread does the work, not two builds at once. Assertions wait until
        // the join.
        std::thread loader([&] { on_loader = build_mesh_geometry(source, gpu); });
        loader.join();
        geometry = build_mesh_geometry(source, gpu);
        ASSERT_NE(on_loader, nullptr);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(on_loader->fvf, geometry->fvf);
        EXPECT_EQ(on_loader->stride, geometry->stride);
        EXPECT_EQ(on_loader->max_influences, geometry->max_influences);
        EXPECT_EQ(on_loader->palette_size, geometry->palette_size);
        EXPECT_EQ(on_loader->range_count, geometry->range_count);
        EXPECT_EQ(buffer_bytes(on_loader->vertices), buffer_bytes(geometry->vertices));
        EXPECT_EQ(buffer_bytes(on_loader->indices), buffer_bytes(geometry->indices));
        // One palette size serves both calls, relying on the equality checked above.
        EXPECT_EQ(combination_values(*on_loader, geometry->palette_size),
                  combination_values(*geometry, geometry->palette_size));
        // The fixture's geometry member does not track this result, so it has to be freed here.
        free_mesh_geometry(on_loader);
        free_mesh_geometry(geometry);
        geometry = nullptr;
    }
}

TEST_F(mesh_geometry_test, the_mesh_media_builds_its_geometry_and_finishes_it)
{
    start(shader_card);
    const std::vector<uint8_t> file = build_mesh_file(skinned_mesh_fixture());
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "conversion fails" : "conversion works");
        // Installed on both passes, which also clears the fault and the counts of the pass before.
        install_mesh_faults({fail ? mesh_fault::convert : mesh_fault::none, 0, E_FAIL});
        auto* mesh = static_cast<mesh_media_t*>(create_mesh_media("skinned.mesh", 0));
        // Fills in the file data by hand in place of a read from disk. The steps then run in
        // order: parse, create the device objects, finish.
        ASSERT_EQ(D3DXCreateBuffer(uint32_t(file.size()), &mesh->file_data), D3D_OK);
        std::memcpy(mesh->file_data->GetBufferPointer(), file.data(), file.size());
        mesh->parse();
        mesh->create_device_objects();
        // The parsed source must be gone after the build in both passes, whether the conversion
        // worked or not.
        EXPECT_EQ(mesh->source, nullptr);
        mesh->finish();
        auto* loaded = static_cast<mesh_t*>(mesh->get_interface());
        if (fail) {
            // A failed conversion leaves no usable mesh: the interface is null and the skeleton,
            // which parsing alone could have supplied, is absent too.
            EXPECT_EQ(loaded, nullptr);
            EXPECT_EQ(mesh->skeleton, nullptr);
        } else {
            ASSERT_NE(loaded, nullptr);
            // The shader form replaces the vertex format with a declaration, so a format of 0 goes
            // with a non-null declaration.
            EXPECT_EQ(loaded->get_fvf(), 0u);
            EXPECT_NE(loaded->get_vertex_declaration(), nullptr);
            EXPECT_EQ(loaded->get_palette_size(), 2u);
            EXPECT_NE(loaded->get_vertex_buffer(), nullptr);
            EXPECT_NE(loaded->get_ranges(), nullptr);
            EXPECT_EQ(loaded->get_skin_bone_count(), 2u);
        }
        // Destroying the media releases its geometry, so the check for live objects has to follow
        // it. The loaded pointer must not be used from here on.
        mesh->destroy();
        EXPECT_TRUE(mesh_faults_leave_nothing());
    }
}

}  // namespace
