// The skinning vertex shaders on Wine's Direct3D 9 through the double:
// built by the device's abilities, run on hand-made vertices and checked by
// pixels, kept across resets and a second start-up; and the stand-in
// assembler against the D3DX library Wine ships, where one is there.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu_object.h"
#include "platform/d3dx_buffer.h"
#include "platform/d3dx_math.h"
#include "platform/d3dx_shader.h"
#include "platform/function_cast.h"
#include "render/skinning_shader_texts.h"
#include "render/skinning_vertex_shaders.h"
#include "shell/shell_object.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"

// D3DX's own buffer, a COM object. Outside the anonymous namespace:
// a class nothing in this file derives from would let the compiler treat
// its pure virtual calls as unreachable.
class d3dx_library_buffer {
public:
    // The order of these methods is the layout of the COM function table: the three of IUnknown,
    // then the two of the buffer. Reordering them, or adding a virtual destructor, would send
    // calls to the wrong slot.
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
    virtual void* STDMETHODCALLTYPE GetBufferPointer() = 0;
    virtual DWORD STDMETHODCALLTYPE GetBufferSize() = 0;
};

namespace {

// 28 bytes without padding, with weight at offset 12, indices at 16 and u at 20. The vertex
// elements in draw_quad repeat these offsets and must change together with this struct.
struct skinned_vertex {
    float x, y, z;
    float weight;
    D3DCOLOR indices;  // byte i in bits 8i to 8i + 7
    float u, v;
};

// Both colours leave out alpha because pixel_at masks it off before the comparison.
constexpr D3DCOLOR background = 0x000000;
constexpr D3DCOLOR lit = 0x00C000;

// Direct3D calls pass through a double that records them and can change the adapter's abilities or
// a call's result. A test sets script if it needs one, calls start(), builds the shaders, and then
// checks the recorded calls or the pixels of a drawn quad.
class skinning_shaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        win32.get_proc_address = get_proc_address_through_double;
        // script is looked up when a double is prepared, so a test can change it before every
        // start. The check is needed because calling an empty std::function throws.
        prepare_direct3d_double = [this](direct3d_double& d3d) {
            if (script)
                script(d3d.script);
        };
    }
    void TearDown() override
    {
        // The shaders go before the shell that owns their device. The hook is cleared because it
        // holds a pointer to this fixture, which is about to be destroyed.
        release_skinning_vertex_shaders();
        the_shell.shutdown();
        prepare_direct3d_double = nullptr;
    }

    bool start()
    {
        root.folder.write("config.ini", "[Client]\n");
        if (!shell->initialize(window.handle(), 160, 120, false))
            return false;
        // The object technique builds the shaders at start-up; the tests
        // build them themselves, from nothing: no shader, no register, and
        // a log that starts here.
        release_skinning_vertex_shaders();
        current_gpu->set_view_projection_register(0xFFFFFFFF);
        // Cleared last, so that nothing the two calls above send to the device is counted by a
        // test.
        d3d().device_calls.clear();
        return true;
    }

    // Looked up on every use, so after another start-up the tests read the log of the newest
    // double.
    direct3d_double& d3d() { return *direct3d_double::latest(); }

    // The calls that set register `start` with `count` vectors.
    std::vector<device_call> uploads_to(uint32_t start, uint32_t count)
    {
        std::vector<device_call> out;
        // Argument 1 is the data pointer, which is why the start register is argument 0 and the
        // vector count argument 2. Both must match exactly: a larger upload that happens to cover
        // the register is not returned.
        for (const device_call& call : d3d().calls_of(device_method::set_vertex_shader_constant_f))
            if (call.args[0] == start && call.args[2] == count)
                out.push_back(call);
        return out;
    }

    static bool is_c0(const device_call& call)
    {
        // The size is tested first, which keeps the indexing in range for uploads of other
        // lengths. Exact float comparison is fine because the value is passed on without
        // arithmetic.
        return call.floats.size() == 4 && call.floats[0] == 1.0f && call.floats[1] == 0.0f &&
               call.floats[2] == 0.0f && call.floats[3] == 765.01f;
    }

    // Palette entry b = a translation by (x, y): the first three rows of its
    // transpose, into registers 5 + 3b to 7 + 3b.
    void set_translation_entry(uint32_t b, float x, float y)
    {
        // The offsets sit in the fourth column, so the dot product of a row with (px, py, pz, 1)
        // adds them to the position. Entry 2, for example, fills registers 11 to 13.
        const float rows[12] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0};
        // A failed ASSERT returns from this helper, not from the test that called it.
        ASSERT_EQ(current_gpu->set_vertex_shader_constants(5 + 3 * b, rows, 3), D3D_OK);
    }

    // A quad 0.2 wide and 0.4 high about the origin in clip space, drawn
    // with the shader for `influences`; every vertex has the same weight
    // and index bytes. View and projection are the identity, so the palette
    // alone places it.
    void draw_quad(uint32_t influences, float weight, D3DCOLOR indices)
    {
        IDirect3DDevice9* device = current_gpu->get_device();
        // The index bytes are declared as D3DCOLOR, so the shader receives them scaled to 0 to 1,
        // not as whole numbers.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
            {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
            {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END(),
        };
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        current_gpu->set_view_matrix(&identity);
        current_gpu->set_projection_matrix(&identity);
        // Without culling the winding of the strip does not matter. Stage 0 then takes colour and
        // alpha from the texture factor, so a covered pixel has the lit colour whatever the
        // texture or the vertex holds.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        current_gpu->set_texture_factor(0xFF000000 | lit);
        const skinned_vertex quad[4] = {
            {-0.1f, 0.2f, 0.5f, weight, indices, 0, 0},
            {0.1f, 0.2f, 0.5f, weight, indices, 1, 0},
            {-0.1f, -0.2f, 0.5f, weight, indices, 0, 1},
            {0.1f, -0.2f, 0.5f, weight, indices, 1, 1},
        };
        // Depth is cleared to 1.0 and the quad lies at 0.5, so it passes the usual less-or-equal
        // depth test.
        ASSERT_TRUE(current_gpu->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
        ASSERT_TRUE(current_gpu->begin_scene());
        current_gpu->set_vertex_declaration(declaration);
        // With a null shader the device would fall back to fixed-function vertex processing, so
        // the shader for this count must have been built by now.
        current_gpu->set_vertex_shader(skinning_vertex_shader(influences));
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(skinned_vertex)), D3D_OK);
        // Shader and declaration are unset before the declaration is released, so the next draw
        // inherits neither.
        current_gpu->set_vertex_shader(nullptr);
        current_gpu->set_vertex_declaration(nullptr);
        current_gpu->end_scene();
        declaration->Release();
    }

    // The back-buffer pixel at clip-space (x, y).
    D3DCOLOR pixel_at(float x, float y)
    {
        const device_settings* s = current_gpu->get_device_settings();
        // Clip-space y points up and pixel rows run down, hence the flip. On a 160 by 120 buffer
        // (0.5, 0) is pixel (120, 60). x must stay below 1 and y above -1, or the pixel lies
        // outside the surface.
        const int px = int((x + 1.0f) * 0.5f * float(s->back_buffer_width));
        const int py = int((1.0f - y) * 0.5f * float(s->back_buffer_height));
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        // Returned when any step below fails. Its top byte is not zero while a real result has
        // that byte masked off, so it equals neither lit nor background.
        D3DCOLOR value = 0xDEADBEEF;
        // The target's contents are copied into a system-memory surface of the same size and
        // format, which the CPU can lock. The chain stops at the first failure, and the releases
        // below cover whichever surfaces were obtained.
        if (SUCCEEDED(current_gpu->get_render_target(&target)) &&
            current_gpu->create_offscreen_plain_surface(s->back_buffer_width, s->back_buffer_height,
                                                        static_cast<D3DFORMAT>(s->back_buffer_format),
                                                        D3DPOOL_SYSTEMMEM, &copy) &&
            current_gpu->get_render_target_data(target, copy)) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                // Pitch is the row length in bytes and can exceed the width, so the row step comes
                // from it and not from the width. The division by 4 assumes a format of 32 bits a
                // pixel.
                value = static_cast<const D3DCOLOR*>(locked.pBits)[py * locked.Pitch / 4 + px] & 0x00FFFFFF;
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        if (target)
            target->Release();
        return value;
    }

    // Every entry but 7 moves the quad left, entry 7 moves it right: a
    // vertex with index byte 7 shows at x = 0.5 only if registers 26-28 are
    // the ones read.
    void check_entry_seven()
    {
        // Entries 0 to 15 fill registers 5 to 52, so a wrong index within the palette moves the
        // quad to x = -0.5 instead of reading leftover constants.
        for (uint32_t b = 0; b < 16; ++b)
            set_translation_entry(b, b == 7 ? 0.5f : -0.5f, 0.0f);
        // The weight is 0 and the quad must still move by the full 0.5: with one influence the
        // weight plays no part.
        draw_quad(1, 0.0f, 7);
        EXPECT_EQ(pixel_at(0.5f, 0.0f), lit) << "entry 7, registers 26-28";
        EXPECT_EQ(pixel_at(0.44f, 0.1f), lit);
        EXPECT_EQ(pixel_at(0.56f, -0.1f), lit);
        EXPECT_EQ(pixel_at(0.35f, 0.0f), background) << "the quad's left edge is at 0.4";
        EXPECT_EQ(pixel_at(0.65f, 0.0f), background) << "the quad's right edge is at 0.6";
        EXPECT_EQ(pixel_at(0.5f, 0.3f), background) << "the quad's top edge is at 0.2";
        EXPECT_EQ(pixel_at(-0.5f, 0.0f), background) << "no other entry";
        EXPECT_EQ(pixel_at(0.0f, 0.0f), background);
    }

    // Empty unless a test sets it, and it takes effect at the next start().
    std::function<void(direct3d_script&)> script;
    seam_guard guard;
    host_root root;
    test_window window{160, 120};
    shell_t* shell = CreateVistalShell();
};

TEST_F(skinning_shaders, the_four_are_created_on_the_real_device_with_c0_and_the_register)
{
    ASSERT_TRUE(start());
    EXPECT_FALSE(skinning_vertex_shaders_usable());
    // From here the log holds just what the build does, so the counts below are exact: one
    // creation for each shader and one upload of each constant block.
    d3d().device_calls.clear();
    build_skinning_vertex_shaders(current_gpu);
    EXPECT_TRUE(skinning_vertex_shaders_usable());
    for (uint32_t k = 1; k <= 4; ++k)
        EXPECT_NE(skinning_vertex_shader(k), nullptr) << k << " influences";
    EXPECT_EQ(skinning_vertex_shader(0), nullptr);
    EXPECT_EQ(skinning_vertex_shader(5), nullptr);
    EXPECT_EQ(d3d().count(device_method::create_vertex_shader), 4u);
    const std::vector<device_call> c0 = uploads_to(0, 1);
    ASSERT_EQ(c0.size(), 1u);
    EXPECT_TRUE(is_c0(c0[0]));
    EXPECT_EQ(uploads_to(1, 4).size(), 1u) << "the view-projection into c1-c4";

    // Five registers of four floats: c0 lands in elements 0 to 3 and the view-projection in 4 to
    // 19, which is why the comparison starts at constants + 4. This asks the device itself, where
    // the log shows just what was sent.
    float constants[20] = {};
    ASSERT_EQ(current_gpu->get_device()->GetVertexShaderConstantF(0, constants, 5), D3D_OK);
    EXPECT_EQ(constants[3], 765.01f);
    const D3DMATRIX* transposed = current_gpu->get_transposed_view_projection_matrix();
    EXPECT_EQ(std::memcmp(constants + 4, transposed, sizeof(D3DMATRIX)), 0);

    release_skinning_vertex_shaders();
    EXPECT_FALSE(skinning_vertex_shaders_usable());
    for (uint32_t k = 1; k <= 4; ++k)
        EXPECT_EQ(skinning_vertex_shader(k), nullptr);
    release_skinning_vertex_shaders();  // nothing left to release
}

TEST_F(skinning_shaders, built_only_where_vs_1_1_runs)
{
    struct device_case {
        const char* name;
        void (*caps)(caps_script&);
        uint32_t mode;
        bool built;
    };
    // What counts is the processing mode, not the adapter alone. Software and mixed devices can
    // run vs_1_1 on the CPU although the adapter reports no shaders; a hardware device depends on
    // the adapter.
    const device_case cases[] = {
        {"software processing, no shaders on the adapter",
         [](caps_script& c) {
             c.hardware_transform = false;
             c.vertex_shader_version = 0;
             c.max_vertex_shader_const = 0;
         },
         vertex_processing_software, true},
        {"mixed processing, no shaders on the adapter",
         [](caps_script& c) {
             c.hardware_transform = true;
             c.pure_device = false;
             c.max_vertex_blend_matrices = 2;
             c.max_vertex_blend_matrix_index = 0;
             c.vertex_shader_version = 0;
             c.max_vertex_shader_const = 0;
         },
         vertex_processing_mixed, true},
        {"hardware processing, no shaders on the adapter",
         [](caps_script& c) {
             c.hardware_transform = true;
             c.pure_device = false;
             c.max_vertex_blend_matrices = 4;
             // D3DVS_VERSION(0, 0) is 0xFFFE0000, not 0, so this adapter is recognised by
             // comparing versions and not by a test for zero.
             c.vertex_shader_version = D3DVS_VERSION(0, 0);
             c.max_vertex_shader_const = 0;
         },
         vertex_processing_hardware, false},
    };
    for (const device_case& c : cases) {
        // The lambda holds c by reference, so the start that uses it belongs in the same pass of
        // the loop.
        script = [&c](direct3d_script& s) { c.caps(s.adapters[0].caps); };
        ASSERT_TRUE(start()) << c.name;
        // Checked before building, since the expectation holds for this mode and the double's
        // abilities decide which mode the shell picks.
        ASSERT_EQ(current_gpu->get_creation_settings()->vertex_processing_mode, c.mode) << c.name;
        d3d().device_calls.clear();
        build_skinning_vertex_shaders(current_gpu);
        EXPECT_EQ(skinning_vertex_shaders_usable(), c.built) << c.name;
        for (uint32_t k = 1; k <= 4; ++k)
            EXPECT_EQ(skinning_vertex_shader(k) != nullptr, c.built) << c.name << ", " << k << " influences";
        if (c.built) {
            EXPECT_EQ(uploads_to(0, 1).size(), 1u) << c.name;
        } else {
            EXPECT_EQ(d3d().count(device_method::set_vertex_shader_constant_f), 0u)
                << c.name << ": neither c0 nor the view-projection register";
            EXPECT_EQ(d3d().count(device_method::create_vertex_shader), 0u) << c.name;
        }
        // The shell refuses to start while it is running, so every case has to shut down before
        // the next one begins.
        release_skinning_vertex_shaders();
        the_shell.shutdown();
    }
}

TEST_F(skinning_shaders, a_failed_creation_leaves_that_shader_null)
{
    ASSERT_TRUE(start());
    // The list is used up call by call: the first creation succeeds, the second fails, and later
    // ones go through as usual. It is set after start() because the start-up creates these shaders
    // too and would consume the entries.
    d3d().script.device.results[device_method::create_vertex_shader] = {D3D_OK, D3DERR_OUTOFVIDEOMEMORY};
    build_skinning_vertex_shaders(current_gpu);
    // Usable does not promise that every shader exists, so a caller still has to test the pointer
    // for its own influence count.
    EXPECT_TRUE(skinning_vertex_shaders_usable());
    EXPECT_NE(skinning_vertex_shader(1), nullptr);
    EXPECT_EQ(skinning_vertex_shader(2), nullptr) << "not retried";
    EXPECT_NE(skinning_vertex_shader(3), nullptr);
    EXPECT_NE(skinning_vertex_shader(4), nullptr);
    EXPECT_EQ(d3d().count(device_method::create_vertex_shader), 4u);
}

TEST_F(skinning_shaders, index_byte_seven_uses_registers_26_to_28)
{
    ASSERT_TRUE(start());
    build_skinning_vertex_shaders(current_gpu);
    ASSERT_NE(skinning_vertex_shader(1), nullptr);
    check_entry_seven();
}

TEST_F(skinning_shaders, a_quarter_weight_blends_a_quarter_of_entry_byte_0)
{
    ASSERT_TRUE(start());
    build_skinning_vertex_shaders(current_gpu);
    ASSERT_NE(skinning_vertex_shader(2), nullptr);
    // The other entries push far left, so a wrongly read index shows up as a displaced quad.
    // Entries 2 and 5 are overwritten afterwards and must stay below this loop.
    for (uint32_t b = 0; b < 8; ++b)
        set_translation_entry(b, -0.9f, 0.0f);
    set_translation_entry(2, 0.8f, 0.0f);
    set_translation_entry(5, 0.0f, 0.0f);
    // Bytes (2, 5): 0.25 x 0.8 + 0.75 x 0 puts the quad's centre at 0.2.
    draw_quad(2, 0.25f, 2u | 5u << 8);
    EXPECT_EQ(pixel_at(0.2f, 0.0f), lit);
    EXPECT_EQ(pixel_at(0.14f, 0.1f), lit);
    EXPECT_EQ(pixel_at(0.26f, -0.1f), lit);
    EXPECT_EQ(pixel_at(0.05f, 0.0f), background) << "left edge at 0.1";
    EXPECT_EQ(pixel_at(0.35f, 0.0f), background) << "right edge at 0.3";
    EXPECT_EQ(pixel_at(0.6f, 0.0f), background) << "not 0.75 x entry(byte 0)";
    EXPECT_EQ(pixel_at(0.8f, 0.0f), background) << "not entry(byte 0) alone";
    EXPECT_EQ(pixel_at(0.0f, 0.0f), background) << "not entry(byte 1) alone";
}

TEST_F(skinning_shaders, c0_is_replayed_after_a_reset_and_the_shader_draws_the_same)
{
    ASSERT_TRUE(start());
    build_skinning_vertex_shaders(current_gpu);
    d3d().device_calls.clear();
    ASSERT_TRUE(shell->set_display_mode(200, 150, false, true));
    ASSERT_EQ(d3d().reset_parameters.size(), 1u);
    // Whatever the device held before the reset is gone; the replay must
    // come after it.
    const std::vector<device_call>& calls = d3d().device_calls;
    // Starts at the end of the log: if no reset is found, the second loop does not run, both flags
    // stay false and the test fails.
    size_t reset_at = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].method == device_method::reset)
            reset_at = i;
    bool c0_after_reset = false, register_after_reset = false;
    for (size_t i = reset_at; i < calls.size(); ++i) {
        if (calls[i].method != device_method::set_vertex_shader_constant_f)
            continue;
        c0_after_reset |= calls[i].args[0] == 0 && calls[i].args[2] == 1 && is_c0(calls[i]);
        register_after_reset |= calls[i].args[0] == 1 && calls[i].args[2] == 4;
    }
    EXPECT_TRUE(c0_after_reset);
    EXPECT_TRUE(register_after_reset);
    float c0[4] = {};
    ASSERT_EQ(current_gpu->get_device()->GetVertexShaderConstantF(0, c0, 1), D3D_OK);
    EXPECT_EQ(c0[3], 765.01f);
    // Nothing is rebuilt after the reset, so this draws with the same shader object. The buffer is
    // now 200 by 150, and pixel_at follows because it reads the size from the device settings.
    check_entry_seven();
}

TEST_F(skinning_shaders, a_second_start_up_builds_them_and_sets_c0_again)
{
    ASSERT_TRUE(start());
    build_skinning_vertex_shaders(current_gpu);
    release_skinning_vertex_shaders();
    the_shell.shutdown();

    ASSERT_TRUE(start());
    // The new device knows nothing of the old one's constants, so c0 has to be sent again;
    // remembering across start-ups that it was already set would fail here.
    d3d().device_calls.clear();
    build_skinning_vertex_shaders(current_gpu);
    for (uint32_t k = 1; k <= 4; ++k)
        EXPECT_NE(skinning_vertex_shader(k), nullptr) << k;
    const std::vector<device_call> c0 = uploads_to(0, 1);
    ASSERT_EQ(c0.size(), 1u);
    EXPECT_TRUE(is_c0(c0[0]));
    EXPECT_EQ(uploads_to(1, 4).size(), 1u);
    check_entry_seven();
}

// Parameters and calling convention have to match the export exactly, because the pointer comes
// from GetProcAddress and the compiler cannot check it.
typedef HRESULT(WINAPI* assemble_function)(const char*, UINT, const void*, void*, DWORD, d3dx_library_buffer**,
                                           d3dx_library_buffer**);

// A token stream without its comment tokens.
std::vector<uint32_t> without_comments(const uint32_t* tokens, size_t count)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count; ++i) {
        // The low word 0xFFFE marks a comment and bits 16 to 30 give its length in tokens. For
        // 0x0002FFFE, i moves on by 2 and the loop's own step passes the marker. Token 0 is the
        // version and is kept whatever it holds.
        if ((tokens[i] & 0xFFFF) == 0xFFFE && i > 0) {
            i += tokens[i] >> 16 & 0x7FFF;
            continue;
        }
        out.push_back(tokens[i]);
    }
    return out;
}

// A check only: the module never loads that library.
TEST(skinning_shader_assembly, the_stand_in_gives_the_tokens_of_wines_d3dx)
{
    HMODULE library = LoadLibraryA("d3dx9_43.dll");
    if (!library)
        GTEST_SKIP() << "no D3DX library to compare with";
    const assemble_function theirs = function_cast<assemble_function>(GetProcAddress(library, "D3DXAssembleShader"));
    // GTEST_SKIP returns from the test, so the library is freed first.
    if (!theirs) {
        FreeLibrary(library);
        GTEST_SKIP() << "the D3DX library has no D3DXAssembleShader";
    }
    std::vector<std::string> texts;
    for (uint32_t k = 1; k <= skinning_shader_count; ++k)
        texts.push_back(skinning_shader_text(k));
    // One more text with indexed usages, partial write masks, negated and swizzled sources, and
    // relative constants with and without an offset. It is assembled and compared, never given to
    // a device.
    texts.push_back("vs.1.1\ndcl_texcoord3 v15\ndcl_positiont v1\ndcl_color v2\nmov oT7.xy, -v15.w\n"
                    "mad r11.yw, -v1.zyxw, c[a0.x + 255], r0.x\ndp3 oPos, v2, c[a0.x]\n");
    for (const std::string& text : texts) {
        ID3DXBuffer* ours = nullptr;
        ASSERT_EQ(D3DXAssembleShader(text.data(), UINT(text.size()), nullptr, nullptr, 0, &ours, nullptr), D3D_OK)
            << text;
        d3dx_library_buffer* reference = nullptr;
        d3dx_library_buffer* errors = nullptr;
        const HRESULT result = theirs(text.data(), UINT(text.size()), nullptr, nullptr, 0, &reference, &errors);
        // The messages are reported and released before the assertion below can return, so a
        // failure comes with the library's own explanation. Any message fails the test, even if
        // the assembly succeeded.
        if (errors) {
            ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        ASSERT_EQ(result, D3D_OK) << text;
        // The buffer size is in bytes and a token takes four. Comments are dropped on both sides
        // because they do not change what the shader does.
        const std::vector<uint32_t> a = without_comments(static_cast<const uint32_t*>(ours->GetBufferPointer()),
                                                         ours->GetBufferSize() / 4);
        const std::vector<uint32_t> b = without_comments(
            static_cast<const uint32_t*>(reference->GetBufferPointer()), reference->GetBufferSize() / 4);
        EXPECT_EQ(a, b) << text;
        ours->Release();
        reference->Release();
    }
    // Freed after the last reference buffer is released, since the code behind that buffer's
    // Release lives in the library.
    FreeLibrary(library);
}

}  // namespace
