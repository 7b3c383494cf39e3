/*
 * Checks the decisions made before a mesh is built, as plain functions from numbers to numbers, so
 * no Direct3D device is needed. Device capabilities first give a skinning mode and a palette size.
 * These, with the vertex count, skin bone count and vertex processing, then give the mesh options
 * and the kind of conversion. The last test covers the smaller questions that follow a conversion:
 * a software clone, influences per bone combination, and the vertex declaration with its vertex
 * format.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/mesh_geometry_plan.h"
#include "platform/d3dx_mesh_core.h"

namespace {

// Fields not named here stay zero through the empty braces, so a case depends on these four
// capabilities alone.
caps_summary caps_of(uint32_t shader_version, uint32_t constants, uint32_t palette, uint32_t blend_matrices)
{
    caps_summary caps{};
    caps.vertex_shader_version = shader_version;
    caps.max_vertex_shader_constants = constants;
    caps.palette_size = palette;
    caps.max_vertex_blend_matrices = blend_matrices;
    return caps;
}

TEST(skinning_choice, follows_the_capabilities_in_order)
{
    struct choice_case {
        const char* name;
        caps_summary caps;
        uint32_t mode, palette;
    };
    // The choice falls through from shader to indexed to blended, and the rows sit on both sides
    // of each limit. The shader palettes fit (constants - 5) / 3 rounded down: 256 gives 83 and 41
    // gives 12, while 40 would give 11, one short of the 12 that the indexed rows also need. With
    // fewer than two blend matrices, the indexed mode is the fallback, with 256 entries.
    const choice_case cases[] = {
        {"vs 3.0 with 256 constants", caps_of(0xFFFE0300, 256, 0, 4), skinning_shader, 83},
        {"vs 1.1 with 41 constants", caps_of(0xFFFE0101, 41, 0, 0), skinning_shader, 12},
        {"vs 1.1 with 40 constants, palette 12", caps_of(0xFFFE0101, 40, 12, 4), skinning_indexed, 12},
        {"vs 1.0 with 256 constants", caps_of(0xFFFE0100, 256, 0, 4), skinning_blended, 0},
        {"no shaders, palette 12", caps_of(0, 0, 12, 4), skinning_indexed, 12},
        {"no shaders, palette 11", caps_of(0, 0, 11, 2), skinning_blended, 0},
        {"two blend matrices", caps_of(0, 0, 0, 2), skinning_blended, 0},
        {"neither", caps_of(0, 0, 0, 1), skinning_indexed, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const skinning_choice choice = choose_skinning(c.caps);
        EXPECT_EQ(choice.mode, c.mode);
        EXPECT_EQ(choice.palette_size, c.palette);
    }
}

TEST(mesh_geometry_plan, options_by_form_and_vertex_processing)
{
    constexpr uint32_t cache = D3DXMESHOPT_VERTEXCACHE;
    struct plan_case {
        const char* name;
        uint32_t vertices, skin_bones, mode, palette, processing;
        mesh_geometry_plan expected;
    };
    // By the row names, processing 0 is software, 1 mixed and 2 hardware, and modes 0, 1 and 2 are
    // blended, indexed and shader. The palette is the smaller of bone count and limit: 300 bones
    // over 256 give 256, and 20 give 20. A single skin bone is converted as blended in either
    // other mode. Skinned sources stay in system memory, and the final pool is set in the
    // conversion options.
    const plan_case cases[] = {
        {"rigid, hardware", 100, 0, 2, 83, 2, {D3DXMESH_MANAGED, mesh_conversion::none, 0, 0}},
        {"rigid, mixed", 100, 0, 2, 83, 1, {D3DXMESH_MANAGED, mesh_conversion::none, 0, 0}},
        {"rigid, software", 100, 0, 2, 83, 0, {D3DXMESH_SYSTEMMEM, mesh_conversion::none, 0, 0}},
        {"rigid at 65,535 vertices", 65535, 0, 0, 0, 2, {D3DXMESH_MANAGED, mesh_conversion::none, 0, 0}},
        {"rigid at 65,536 vertices", 65536, 0, 0, 0, 2,
         {D3DXMESH_MANAGED | D3DXMESH_32BIT, mesh_conversion::none, 0, 0}},
        {"skinned at 65,536 vertices", 65536, 3, 0, 0, 2,
         {D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, mesh_conversion::blended, 0, cache | D3DXMESH_MANAGED}},
        {"indexed, 300 bones over 256", 100, 300, 1, 256, 0,
         {D3DXMESH_SYSTEMMEM, mesh_conversion::indexed, 256, cache | D3DXMESH_SYSTEMMEM}},
        {"indexed, 20 bones under 256", 100, 20, 1, 256, 3,
         {D3DXMESH_SYSTEMMEM, mesh_conversion::indexed, 20, cache | D3DXMESH_MANAGED}},
        {"indexed under mixed processing", 100, 20, 2, 83, 1,
         {D3DXMESH_SYSTEMMEM, mesh_conversion::indexed, 20, cache | D3DXMESH_SYSTEMMEM}},
        {"blended under mixed processing", 100, 20, 0, 0, 1,
         {D3DXMESH_SYSTEMMEM, mesh_conversion::blended, 0, cache | D3DXMESH_MANAGED}},
        {"blended under software processing", 100, 20, 0, 0, 0,
         {D3DXMESH_SYSTEMMEM, mesh_conversion::blended, 0, cache | D3DXMESH_SYSTEMMEM}},
        {"one skin bone in the shader mode", 100, 1, 2, 83, 2,
         {D3DXMESH_SYSTEMMEM, mesh_conversion::blended, 0, cache | D3DXMESH_MANAGED}},
        {"one skin bone in the indexed mode", 100, 1, 1, 12, 0,
         {D3DXMESH_SYSTEMMEM, mesh_conversion::blended, 0, cache | D3DXMESH_SYSTEMMEM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mesh_geometry_plan plan = plan_mesh_geometry(c.vertices, c.skin_bones, c.mode, c.palette, c.processing);
        EXPECT_EQ(plan.source_options, c.expected.source_options);
        EXPECT_EQ(plan.conversion, c.expected.conversion);
        EXPECT_EQ(plan.palette_size, c.expected.palette_size);
        EXPECT_EQ(plan.conversion_options, c.expected.conversion_options);
    }
}

TEST(mesh_geometry_plan, software_clone_range_influences_and_declarations)
{
    const uint32_t managed = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED;
    const uint32_t system = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_SYSTEMMEM;
    // A clone is needed only for a managed mesh with more influences than the device can blend. A
    // limit of 0 acts as 1, so one influence passes and two don't.
    EXPECT_TRUE(blended_needs_software_clone(managed, 3, 2));
    EXPECT_FALSE(blended_needs_software_clone(managed, 2, 2));
    EXPECT_FALSE(blended_needs_software_clone(system, 3, 2));
    EXPECT_FALSE(blended_needs_software_clone(managed, 1, 0));
    EXPECT_TRUE(blended_needs_software_clone(managed, 2, 0));

    const DWORD none = 0xFFFFFFFF;
    // The result is the last used slot plus one, not the number of used slots: {5, none, 7} gives
    // 3 although one entry in the middle is empty.
    const std::vector<std::pair<std::vector<DWORD>, uint32_t>> combinations = {
        {{5, none, 7}, 3}, {{none, none, none}, 0}, {{4, none, none}, 1}, {{none, 2, none}, 2}, {{0}, 1}};
    for (const auto& [ids, expected] : combinations)
        EXPECT_EQ(bone_combination_influences(ids.data(), uint32_t(ids.size())), expected);

    struct declaration_case {
        uint32_t max_influences, palette, mode, processing;
        bool expected;
    };
    // A declaration needs both an influence count and a palette above zero. The shader mode then
    // takes it for one or two influences, but the indexed mode only for a single influence under
    // software or mixed processing.
    const declaration_case cases[] = {
        {2, 20, skinning_shader, 2, true},    {1, 20, skinning_shader, 3, true},
        {2, 0, skinning_shader, 2, false},    {0, 20, skinning_shader, 2, false},
        {1, 12, skinning_indexed, 0, true},   {1, 12, skinning_indexed, 1, true},
        {1, 12, skinning_indexed, 2, false},  {2, 12, skinning_indexed, 0, false},
        {2, 0, skinning_blended, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mesh_uses_declaration(c.max_influences, c.palette, c.mode, c.processing), c.expected)
            << c.max_influences << " " << c.palette << " " << c.mode << " " << c.processing;

    // Only the type of the last beta changes, from UBYTE4 to D3DCOLOR; position and texture bits
    // must come through. A format without the UBYTE4 flag is returned as it is.
    EXPECT_EQ(declaration_fvf(D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_TEX1),
              uint32_t(D3DFVF_XYZB3 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_TEX1));
    EXPECT_EQ(declaration_fvf(D3DFVF_XYZB1 | D3DFVF_TEX1), uint32_t(D3DFVF_XYZB1 | D3DFVF_TEX1));
}

}  // namespace
