// The device layer on Wine's real Direct3D 9.
#include <gtest/gtest.h>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu_object.h"
#include "platform/d3dx_math.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"

namespace {

// The field order and the 20-byte size match D3DFVF_XYZRHW | D3DFVF_DIFFUSE: four floats, then one
// D3DCOLOR. The batch test passes that 20 as the stride of both the lock and the stream.
struct colour_vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

class device_layer : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_block();
        // A failed ASSERT here makes googletest skip the test body but still run TearDown, which
        // may then find no device.
        ASSERT_NE(window.handle(), nullptr);
        ASSERT_TRUE(create_device_on_first_adapter(window.handle(), true, 160, 120)) << "device_error " << device_error;
        gpu = static_cast<_gpu_t*>(current_gpu);
        ASSERT_NE(gpu, nullptr);
    }
    void TearDown() override
    {
        destroy_current_device();
        release_direct3d();
    }

    // The colour of one pixel of the back buffer.
    D3DCOLOR pixel(int x, int y)
    {
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        // A successful read has its top byte masked to zero, so this value comes back only when a
        // step below has failed.
        D3DCOLOR value = 0xDEADBEEF;
        const device_settings* s = gpu->get_device_settings();
        // Each step needs the one before it. The copy takes the back buffer's size and format
        // because GetRenderTargetData demands a match, and system memory because that pool can be
        // locked for reading.
        if (SUCCEEDED(gpu->get_render_target(&target)) &&
            gpu->create_offscreen_plain_surface(s->back_buffer_width, s->back_buffer_height,
                                                static_cast<D3DFORMAT>(s->back_buffer_format), D3DPOOL_SYSTEMMEM,
                                                &copy) &&
            gpu->get_render_target_data(target, copy)) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                // Pitch counts bytes, so dividing by 4 gives pixels: with a pitch of 640, pixel
                // (80, 60) is element 60 * 640 / 4 + 80 = 9680. This relies on a 32-bit back
                // buffer format.
                value = static_cast<const D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] & 0x00FFFFFF;
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        if (target)
            target->Release();
        return value;
    }

    // Members are built in this order and destroyed in reverse, so the guard is in place before
    // the window exists and outlasts it.
    seam_guard guard;
    test_window window{160, 120};
    _gpu_t* gpu = nullptr;
};

TEST_F(device_layer, a_windowed_device_on_the_real_adapter)
{
    ASSERT_FALSE(adapter_list.empty());
    const device_settings* s = gpu->get_device_settings();
    EXPECT_EQ(s->windowed, 1);
    EXPECT_EQ(s->back_buffer_width, 160u);
    EXPECT_EQ(s->back_buffer_height, 120u);
    EXPECT_EQ(gpu->get_creation_settings()->focus_window, window.handle());
    EXPECT_NE(gpu->get_device(), nullptr);
    EXPECT_EQ(gpu->state_set_in_force(), 0u);
    EXPECT_EQ(gpu->get_viewport()->Width, 160u) << "the viewport is read back from the device";
    EXPECT_EQ(gpu->get_viewport()->Height, 120u);
    const D3DMATRIX* screen = gpu->get_screen_matrix();
    // Half the width of 160 gives 80, and half the height of 120 gives 60.
    EXPECT_FLOAT_EQ(screen->_11, 80.0f) << "identity view-projection times the viewport matrix";
    EXPECT_FLOAT_EQ(screen->_42, 60.0f);
}

TEST_F(device_layer, clear_present_and_read_back)
{
    ASSERT_TRUE(gpu->begin_scene());
    // The count of 5 comes with a null rectangle list, and the whole target is still expected to
    // be cleared.
    EXPECT_TRUE(gpu->clear(5, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF2060A0, 1.0f, 0));
    ASSERT_TRUE(gpu->end_scene());
    // Read before present, because the back buffer's contents can be undefined afterwards.
    EXPECT_EQ(pixel(80, 60), 0x2060A0u);
    EXPECT_TRUE(gpu->present());
    EXPECT_TRUE(gpu->test_cooperative_level());
}

TEST_F(device_layer, batches_through_the_dynamic_vertex_buffer)
{
    gpu->set_dynamic_vertex_buffer_size(128000);
    // Starts at 99, so the 0 expected below must come from the lock.
    uint32_t first = 99;
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_NE(gpu->lock_dynamic_vertex_buffer(10, 32, &first, &buffer), nullptr);
    gpu->unlock_dynamic_vertex_buffer();
    EXPECT_EQ(first, 0u);
    ASSERT_NE(gpu->lock_dynamic_vertex_buffer(10, 32, &first, &buffer), nullptr);
    gpu->unlock_dynamic_vertex_buffer();
    EXPECT_EQ(first, 10u);
    // 4001 * 32 = 128032 bytes, 32 more than the buffer holds.
    EXPECT_EQ(gpu->lock_dynamic_vertex_buffer(4001, 32, &first, &buffer), nullptr) << "larger than the buffer";
    EXPECT_EQ(gpu->lock_dynamic_vertex_buffer(1, 0, &first, &buffer), nullptr) << "stride 0";

    // Draw a screen-covering pair of triangles from the buffer: the pixels
    // show that the locked range is the one drawn.
    auto* vertices = static_cast<colour_vertex*>(gpu->lock_dynamic_vertex_buffer(4, 20, &first, &buffer));
    ASSERT_NE(vertices, nullptr);
    // Twenty vertices of 32 bytes have been taken, 640 bytes in all, which is vertex 32 at the new
    // stride of 20.
    EXPECT_EQ(first, 32u);
    const D3DCOLOR green = 0xFF00C000;
    // Direct3D 9 puts pixel centres on whole coordinates, so edges at -0.5 and 159.5 cover columns
    // 0 to 159 exactly.
    vertices[0] = {-0.5f, -0.5f, 0.5f, 1.0f, green};
    vertices[1] = {159.5f, -0.5f, 0.5f, 1.0f, green};
    vertices[2] = {-0.5f, 119.5f, 0.5f, 1.0f, green};
    vertices[3] = {159.5f, 119.5f, 0.5f, 1.0f, green};
    gpu->unlock_dynamic_vertex_buffer();
    ASSERT_TRUE(gpu->begin_scene());
    gpu->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    gpu->set_fvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    gpu->set_stream_source(buffer, 20);
    render_state_set flat = default_render_state_set;
    flat.lighting = 0;
    flat.color_op = D3DTOP_SELECTARG1;
    flat.color_arg1 = D3DTA_DIFFUSE;
    gpu->select_state_set(gpu->register_state_set(&flat));
    EXPECT_EQ(gpu->draw_primitive(D3DPT_TRIANGLESTRIP, first, 2), D3D_OK);
    gpu->end_scene();
    // The shared edge of the strip runs from vertex 1 to vertex 2. These two pixels lie on either
    // side of it, so both triangles must have been drawn.
    EXPECT_EQ(pixel(80, 60), 0x00C000u);
    EXPECT_EQ(pixel(10, 100), 0x00C000u);
}

TEST_F(device_layer, a_reset_keeps_sets_and_renews_buffer_and_viewport)
{
    render_state_set blended = default_render_state_set;
    blended.alpha_blend_enable = 1;
    const uint32_t id = gpu->register_state_set(&blended);
    EXPECT_EQ(id, 1u) << "id 0 is the default set";
    gpu->select_state_set(id);
    gpu->set_dynamic_vertex_buffer_size(6400);
    uint32_t first = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_NE(gpu->lock_dynamic_vertex_buffer(10, 32, &first, &buffer), nullptr);
    gpu->unlock_dynamic_vertex_buffer();
    // Smaller than the target and away from the corner, so the full-size values expected after the
    // reset cannot be left over from before.
    const D3DVIEWPORT9 small = {10, 10, 20, 20, 0.0f, 1.0f};
    gpu->set_viewport(&small);

    device_settings bigger = *gpu->get_device_settings();
    bigger.back_buffer_width = 200;
    bigger.back_buffer_height = 150;
    ASSERT_TRUE(gpu->reset_device(&bigger));
    EXPECT_EQ(gpu->get_device_settings()->back_buffer_width, 200u);
    EXPECT_EQ(gpu->get_viewport()->X, 0u);
    EXPECT_EQ(gpu->get_viewport()->Width, 200u);
    EXPECT_EQ(gpu->get_viewport()->Height, 150u);
    EXPECT_EQ(gpu->state_set_in_force(), 0u);
    gpu->select_state_set(id);
    EXPECT_EQ(gpu->state_set_in_force(), id) << "sets registered before a reset stay selectable";
    ASSERT_NE(gpu->lock_dynamic_vertex_buffer(10, 32, &first, &buffer), nullptr);
    gpu->unlock_dynamic_vertex_buffer();
    // Ten vertices were taken before the reset, so carrying on at the old position would give 10
    // here.
    EXPECT_EQ(first, 0u) << "the buffer is created anew at its old size";
}

TEST_F(device_layer, declarations_are_made_once_per_format)
{
    IDirect3DVertexDeclaration9* a = nullptr;
    IDirect3DVertexDeclaration9* b = nullptr;
    ASSERT_TRUE(gpu->get_vertex_declaration(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, &a));
    ASSERT_TRUE(gpu->get_vertex_declaration(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, &b));
    EXPECT_EQ(a, b);
    // Both calls returned the same object, yet each result is released on its own: the test counts
    // on one reference per call.
    a->Release();
    b->Release();
    IDirect3DVertexDeclaration9* bad = nullptr;
    EXPECT_FALSE(gpu->get_vertex_declaration(D3DFVF_XYZRHW | D3DFVF_NORMAL | 0x0F00, &bad));
}

TEST_F(device_layer, selecting_an_unknown_set_sends_nothing_and_keeps_the_set_in_force)
{
    gpu->select_state_set(42);
    EXPECT_EQ(gpu->state_set_in_force(), 0u);
}

TEST_F(device_layer, destroy_returns_the_adapter_to_its_probed_state)
{
    gpu->destroy_device();
    EXPECT_EQ(gpu->get_device(), nullptr);
    EXPECT_EQ(gpu->state_set_in_force(), 0xFFFFFFFFu);
    EXPECT_EQ(gpu->get_device_settings()->back_buffer_width, 0u);
    EXPECT_EQ(gpu->get_device_caps()->max_texture_width, gpu->get_adapter_caps()->max_texture_width);
    // A second destroy must do no harm, and a lock without a device must give null.
    gpu->destroy_device();
    uint32_t first = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(gpu->lock_dynamic_vertex_buffer(1, 16, &first, &buffer), nullptr);
}

}  // namespace
