// The device layer and the frame cycle on adapters and failures that Wine's
// own Direct3D never shows, through the Direct3D double.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu_object.h"
#include "device/texture_formats.h"
#include "include/primitive_records.h"
#include "media/media_table.h"
#include "shell/device_messages.h"
#include "shell/shell_object.h"
#include "tests/support/test_media.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"

namespace {

FARPROC WINAPI direct3d_through_double(HMODULE module, LPCSTR name)
{
    if (name && std::strcmp(name, "Direct3DCreate9") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(create_direct3d_double));
    return GetProcAddress(module, name);
}

int remote_session = 0;
int WINAPI scripted_metrics(int index)
{
    return index == SM_REMOTESESSION ? remote_session : GetSystemMetrics(index);
}

UINT terminated_with = 0;
int terminations = 0;
BOOL WINAPI recorded_termination(HANDLE, UINT exit_code)
{
    terminated_with = exit_code;
    ++terminations;
    return TRUE;
}

class device_double_tests : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        win32.get_proc_address = direct3d_through_double;
        win32.get_system_metrics = scripted_metrics;
        win32.terminate_process = recorded_termination;
        remote_session = 0;
        terminations = 0;
        prepare_direct3d_double = [this](direct3d_double& d3d) {
            if (script)
                script(d3d.script);
        };
    }
    void TearDown() override
    {
        the_shell.shutdown();
        prepare_direct3d_double = nullptr;
    }

    bool start(const std::string& config = "")
    {
        root.folder.write("config.ini", "[Client]\n" + config);
        return shell->initialize(window.handle(), 160, 120, false);
    }

    direct3d_double& d3d() { return *direct3d_double::latest(); }
    _gpu_t* gpu() { return static_cast<_gpu_t*>(current_gpu); }

    std::function<void(direct3d_script&)> script;
    seam_guard guard;
    host_root root;
    test_window window{160, 120};
    shell_t* shell = CreateVistalShell();
};

constexpr DWORD processing_flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING |
                                   D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;

TEST_F(device_double_tests, vertex_processing_follows_the_adapter)
{
    struct profile_case {
        const char* name;
        void (*profile)(direct3d_script&, UINT);
        DWORD want;
    };
    const profile_case cases[] = {
        {"no hardware transform", profile_old_pow2_card, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {"two blend matrices, no shaders", profile_mixed_vertex_processing, D3DCREATE_MIXED_VERTEXPROCESSING},
    };
    for (const profile_case& c : cases) {
        script = [&c](direct3d_script& s) { c.profile(s, 0); };
        ASSERT_TRUE(start()) << c.name;
        ASSERT_FALSE(d3d().create_device_calls.empty());
        EXPECT_EQ(d3d().create_device_calls.back().behavior_flags & processing_flags, c.want) << c.name;
        EXPECT_NE(d3d().create_device_calls.back().behavior_flags & D3DCREATE_MULTITHREADED, 0u)
            << "the loader makes device objects: a multithreaded device";
        the_shell.shutdown();
    }
    script = nullptr;
    ASSERT_TRUE(start("enable_background_loader=0\n"));
    EXPECT_EQ(d3d().create_device_calls.back().behavior_flags & D3DCREATE_MULTITHREADED, 0u)
        << "without a loader the device is not multithreaded";
}

TEST_F(device_double_tests, the_first_adapter_that_answers_gets_the_device)
{
    script = [](direct3d_script& s) { profile_two_adapters(s); };
    ASSERT_TRUE(start());
    ASSERT_EQ(adapter_list.size(), 1u) << "the adapter whose caps query fails is skipped";
    ASSERT_EQ(d3d().create_device_calls.size(), 1u);
    EXPECT_EQ(d3d().create_device_calls[0].adapter, 1u) << "it keeps its own ordinal";
}

TEST_F(device_double_tests, the_old_card_fits_textures_to_powers_of_two)
{
    script = [](direct3d_script& s) { profile_old_pow2_card(s); };
    ASSERT_TRUE(start());
    const caps_summary* caps = current_gpu->get_adapter_caps();
    EXPECT_EQ(caps->texture_size_rule, uint32_t(texture_size_pow2_only));
    EXPECT_EQ(caps->max_texture_aspect_ratio, 8u);
    const uint32_t in[2] = {100, 60};
    uint32_t out[2] = {};
    fit_texture_size(current_gpu, false, false, 0, in, out);
    EXPECT_EQ(out[0], 128u);
    EXPECT_EQ(out[1], 64u);
}

TEST_F(device_double_tests, no_dxt_turns_compression_off_for_good)
{
    script = [](direct3d_script& s) { profile_no_dxt_card(s); };
    ASSERT_TRUE(start());
    EXPECT_EQ(settings.use_compressed_texture_format, 0);
    the_shell.shutdown();
    script = nullptr;
    ASSERT_TRUE(start());
    EXPECT_EQ(settings.use_compressed_texture_format, 0) << "the file does not set it again";
    the_shell.shutdown();
    ASSERT_TRUE(start("use_compressed_texture_format=1\n"));
    EXPECT_EQ(settings.use_compressed_texture_format, 1) << "a device with DXT and a file that asks for it";
}

TEST_F(device_double_tests, creation_failures_and_their_messages)
{
    struct failure_case {
        HRESULT result;
        uint32_t error;
        int remote;
        const char* english;  // null: no message
    };
    const failure_case cases[] = {
        {D3DERR_OUTOFVIDEOMEMORY, device_error_out_of_video_memory, 0, "Insufficient video memory"},
        {D3DERR_NOTAVAILABLE, device_error_no_usable_adapter, 0, "Could not find any compatible"},
        {D3DERR_NOTAVAILABLE, device_error_no_usable_adapter, 1, "Direct3D does not work over a remote session."},
        {D3DERR_INVALIDCALL, device_error_invalid_call, 0, nullptr},
        {D3DERR_DEVICELOST, device_error_other, 0, nullptr},
    };
    for (const failure_case& c : cases) {
        seams_seen.message_texts.clear();
        remote_session = c.remote;
        script = [&c](direct3d_script& s) { s.create_device_results = {c.result}; };
        EXPECT_FALSE(start("english_message=1\n"));
        EXPECT_EQ(device_error, c.error) << std::hex << c.result;
        EXPECT_EQ(current_gpu, nullptr);
        EXPECT_TRUE(adapter_list.empty()) << "Direct3D released again";
        if (!c.english) {
            EXPECT_TRUE(seams_seen.message_texts.empty()) << std::hex << c.result;
        } else {
            ASSERT_EQ(seams_seen.message_texts.size(), 1u) << std::hex << c.result;
            EXPECT_EQ(seams_seen.message_texts[0].rfind(c.english, 0), 0u) << seams_seen.message_texts[0];
        }
    }
}

// A media whose device-loss notice records how many resets came before it.
size_t resets_before_notice = 99;
class reset_watching_media final : public media_t {
public:
    void read() override {}
    void parse() override {}
    void create_device_objects() override {}
    void finish() override {}
    void unload() override {}
    void destroy() override { delete this; }
    void* get_interface() override { return this; }
    void on_device_lost() override { resets_before_notice = direct3d_double::latest()->reset_parameters.size(); }
};
media_t* create_watching(const char*, uintptr_t)
{
    return new reset_watching_media;
}

TEST_F(device_double_tests, a_lost_device_is_waited_for_then_reset_and_drawn_again)
{
    ASSERT_TRUE(start());
    const uint32_t type = register_media_type(return_true, create_watching, do_nothing);
    const media_handle pending = find_or_create_media(type, "pending", 0);
    void* out = nullptr;
    EXPECT_FALSE(acquire_media(pending, false, &out)) << "handed to the loader";

    ASSERT_TRUE(shell->begin_frame(0, 0));
    d3d().script.device.results[device_method::present] = {D3DERR_DEVICELOST};
    shell->end_frame();
    EXPECT_TRUE(the_shell.device_lost);

    d3d().script.device.results[device_method::test_cooperative_level] = {D3DERR_DEVICELOST};
    EXPECT_FALSE(shell->begin_frame(0, 0)) << "still lost: skip the frame";
    EXPECT_TRUE(the_shell.device_lost);
    EXPECT_TRUE(d3d().reset_parameters.empty());

    d3d().script.device.results[device_method::test_cooperative_level] = {D3DERR_DEVICENOTRESET};
    resets_before_notice = 99;
    ASSERT_TRUE(shell->begin_frame(0, 0)) << "not reset: reset and draw";
    EXPECT_FALSE(the_shell.device_lost);
    EXPECT_EQ(d3d().reset_parameters.size(), 1u);
    EXPECT_EQ(resets_before_notice, 0u) << "media are told before the reset";
    EXPECT_EQ(media_table[pending].media->state, task_state_loaded) << "the loader was waited for first";
    EXPECT_EQ(d3d().reset_parameters[0].BackBufferWidth, 160u) << "reset with the settings in force";
    shell->end_frame();

    // A reset that fails keeps the device lost and is tried again.
    d3d().script.device.results[device_method::present] = {D3DERR_DEVICELOST};
    ASSERT_TRUE(shell->begin_frame(0, 0));
    shell->end_frame();
    d3d().script.device.results[device_method::test_cooperative_level] = {D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET};
    d3d().script.device.results[device_method::reset] = {D3DERR_DEVICELOST};
    EXPECT_FALSE(shell->begin_frame(0, 0));
    EXPECT_EQ(device_error, uint32_t(device_error_device_lost));
    EXPECT_TRUE(the_shell.device_lost);
    EXPECT_TRUE(shell->begin_frame(0, 0));
    shell->end_frame();
}

TEST_F(device_double_tests, a_driver_failure_at_present_shows_the_message_and_ends_the_process)
{
    ASSERT_TRUE(start());
    SetWindowTextA(window.handle(), "Game");
    ASSERT_TRUE(shell->begin_frame(0, 0));
    d3d().script.device.results[device_method::present] = {D3DERR_DRIVERINTERNALERROR};
    shell->end_frame();
    ASSERT_EQ(seams_seen.message_texts.size(), 1u);
    EXPECT_EQ(seams_seen.message_texts[0], driver_error_message_text(false)) << "English while the setting is 0";
    EXPECT_EQ(seams_seen.message_owners[0], window.handle());
    EXPECT_EQ(seams_seen.message_captions[0], "Game");
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(terminated_with, driver_failure_exit_code) << "the process ends, not with 0";
}

TEST_F(device_double_tests, display_mode_changes)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(shell->set_display_mode(160, 120, false, false));
    EXPECT_TRUE(d3d().reset_parameters.empty()) << "the mode in force: nothing to do";

    ASSERT_TRUE(shell->set_display_mode(200, 150, false, false));
    ASSERT_EQ(d3d().reset_parameters.size(), 1u);
    EXPECT_EQ(d3d().reset_parameters[0].BackBufferWidth, 200u);
    RECT client = {};
    GetClientRect(window.handle(), &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
    display_mode_option mode = {};
    shell->get_option(shell_option_display_mode, &mode, 0);
    EXPECT_EQ(mode.width, 200);
    EXPECT_EQ(mode.height, 150);

    d3d().script.device.results[device_method::reset] = {D3DERR_DEVICELOST};
    d3d().script.device.results[device_method::test_cooperative_level] = {D3DERR_DEVICENOTRESET};
    EXPECT_FALSE(shell->set_display_mode(240, 180, false, false));
    EXPECT_TRUE(the_shell.device_lost) << "a failed reset leaves the device lost: the next frame recovers";
    EXPECT_TRUE(shell->begin_frame(0, 0));
    shell->end_frame();
    EXPECT_FALSE(the_shell.device_lost);

    const display_mode_option wanted = {0, 180, 140};
    EXPECT_EQ(shell->set_option(shell_option_display_mode, reinterpret_cast<uintptr_t>(&wanted), 0), 0u);
    EXPECT_EQ(current_gpu->get_device_settings()->back_buffer_width, 180u);
}

TEST_F(device_double_tests, cached_states_reach_the_device_once)
{
    ASSERT_TRUE(start());
    direct3d_double& double_ = d3d();
    double_.device_calls.clear();
    current_gpu->set_texture_factor(0xFFFFFFFF);
    EXPECT_EQ(double_.count(device_method::set_render_state), 0u) << "the reset value is already there";
    current_gpu->set_texture_factor(0xFF00FF00);
    current_gpu->set_texture_factor(0xFF00FF00);
    EXPECT_EQ(double_.count(device_method::set_render_state), 1u);

    current_gpu->set_software_vertex_processing(true);
    EXPECT_EQ(double_.count(device_method::set_software_vertex_processing), 0u) << "not a mixed-mode device";

    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_TRUE(current_gpu->get_vertex_declaration(0x142, &declaration));
    current_gpu->set_fvf(0x142);
    current_gpu->set_vertex_declaration(declaration);
    current_gpu->set_fvf(0x142);
    EXPECT_EQ(double_.count(device_method::set_fvf), 2u) << "switching back from a declaration sends again";
    declaration->Release();

    double_.device_calls.clear();
    current_gpu->set_view_projection_register(1);
    D3DXMATRIX projection;
    D3DXMatrixScaling(&projection, 2, 3, 4);
    current_gpu->set_projection_matrix(&projection);
    std::vector<device_call> uploads = double_.calls_of(device_method::set_vertex_shader_constant_f);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].args[0], 1u);
    EXPECT_EQ(uploads[1].args[2], 4u);
    EXPECT_FLOAT_EQ(uploads[1].floats[5], 3.0f) << "the transposed view-projection";
    current_gpu->set_view_projection_register(5);
    uploads = double_.calls_of(device_method::set_vertex_shader_constant_f);
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(uploads[2].args[0], 1u) << "the old registers are cleared first";
    EXPECT_FLOAT_EQ(uploads[2].floats[3], 1.0f);
    EXPECT_FLOAT_EQ(uploads[2].floats[0], 0.0f);
    EXPECT_EQ(uploads[3].args[0], 5u);
}

TEST_F(device_double_tests, state_blocks_record_long_transitions_once)
{
    ASSERT_TRUE(start("use_stateblock=1\nmin_stateblock_states_count=5\n"));
    render_state_set four = default_render_state_set;
    four.lighting = 0;
    four.cull_mode = 1;
    four.alpha_test_enable = 1;
    four.alpha_ref = 7;
    render_state_set five = four;
    five.z_enable = 0;
    const uint32_t four_id = current_gpu->register_state_set(&four);
    const uint32_t five_id = current_gpu->register_state_set(&five);
    direct3d_double& double_ = d3d();
    double_.device_calls.clear();
    for (int round = 0; round < 2; ++round) {
        current_gpu->select_state_set(four_id);
        current_gpu->select_state_set(0);
    }
    EXPECT_EQ(double_.count(device_method::begin_state_block), 0u) << "4 changes are sent directly";
    EXPECT_EQ(double_.count(device_method::set_render_state), 16u);
    for (int round = 0; round < 3; ++round) {
        current_gpu->select_state_set(five_id);
        current_gpu->select_state_set(0);
    }
    EXPECT_EQ(double_.count(device_method::begin_state_block), 2u) << "each direction recorded once";

    double_.device_calls.clear();
    const device_settings in_force = *current_gpu->get_device_settings();
    ASSERT_TRUE(current_gpu->reset_device(&in_force));
    double_.script.device.results[device_method::begin_state_block] = {D3DERR_INVALIDCALL};
    current_gpu->select_state_set(five_id);
    current_gpu->select_state_set(0);
    current_gpu->select_state_set(five_id);
    EXPECT_EQ(double_.count(device_method::begin_state_block), 2u)
        << "after a reset blocks are recorded anew; a failed recording is not retried";
}

TEST_F(device_double_tests, a_vertex_buffer_that_cannot_be_made_is_not_retried)
{
    ASSERT_TRUE(start());
    d3d().script.device.results[device_method::create_vertex_buffer] = {D3DERR_OUTOFVIDEOMEMORY};
    const size_t before = d3d().count(device_method::create_vertex_buffer);
    uint32_t first = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(current_gpu->lock_dynamic_vertex_buffer(4, 20, &first, &buffer), nullptr);
    EXPECT_EQ(current_gpu->lock_dynamic_vertex_buffer(4, 20, &first, &buffer), nullptr);
    EXPECT_EQ(d3d().count(device_method::create_vertex_buffer), before + 1);
    current_gpu->set_dynamic_vertex_buffer_size(128000);
    EXPECT_NE(current_gpu->lock_dynamic_vertex_buffer(4, 20, &first, &buffer), nullptr) << "a new size tries again";
    current_gpu->unlock_dynamic_vertex_buffer();
}

}  // namespace
