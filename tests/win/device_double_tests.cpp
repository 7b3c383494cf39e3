// The device layer and the frame cycle on adapters and failures that Wine's
// own Direct3D never shows, through the Direct3D double.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu_object.h"
#include "device/texture_formats.h"
#include "include/primitive_records.h"
#include "media/media_table.h"
#include "platform/d3dx_buffer.h"
#include "shell/device_messages.h"
#include "shell/shell_object.h"
#include "tests/support/test_media.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"

namespace {

// Stands in for the system's answer about remote sessions. SetUp puts it back to 0, and a test
// sets it before start() when it wants the device layer to see a remote session.
int remote_session = 0;
// Replaces one metric only. The others still come from Windows, so code that asks for screen or
// border sizes gets real values.
int WINAPI scripted_metrics(int index)
{
    return index == SM_REMOTESESSION ? remote_session : GetSystemMetrics(index);
}

UINT terminated_with = 0;
int terminations = 0;
// Records the request and returns, so the test process lives on. Code after the call therefore
// runs here, although a real termination of the current process would never come back to it.
BOOL WINAPI recorded_termination(HANDLE, UINT exit_code)
{
    terminated_with = exit_code;
    ++terminations;
    return TRUE;
}

// Each test sets `script`, calls start(), and then steers the running device through d3d().script.
// The script is applied while the double is being prepared, so changes to adapters or creation
// results that start-up must see have to be in place before start(). Results for later device
// calls are queued afterwards.
class device_double_tests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are a global that outlives a shell start, so values left by the previous
        // test would otherwise leak into this one.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        win32.get_proc_address = get_proc_address_through_double;
        win32.get_system_metrics = scripted_metrics;
        win32.terminate_process = recorded_termination;
        remote_session = 0;
        terminations = 0;
        // The hook looks at `script` each time it runs, so a test can change the script between
        // two starts without installing the hook again.
        prepare_direct3d_double = [this](direct3d_double& d3d) {
            if (script)
                script(d3d.script);
        };
    }
    void TearDown() override
    {
        // Shutting down here, before the fixture's members are destroyed, means the shell lets go
        // of its device while the window and the folder still exist. It also covers a test that
        // left early on a failed assertion.
        the_shell.shutdown();
        // The hook captured `this`; left in place it would point to a destroyed fixture when the
        // next double is prepared.
        prepare_direct3d_double = nullptr;
    }

    // Opens a 160 x 120 window mode, and many expected sizes below rest on those numbers. The
    // config lines must each end in a newline and are put under the [Client] section before
    // initialize(), because start-up takes its settings from that file.
    bool start(const std::string& config = "")
    {
        root.folder.write("config.ini", "[Client]\n" + config);
        return shell->initialize(window.handle(), 160, 120, false);
    }

    // Looked up on each call rather than kept, because a test may start the shell several times. A
    // reference taken from here should not be carried across a shutdown.
    direct3d_double& d3d() { return *direct3d_double::latest(); }
    _gpu_t* gpu() { return static_cast<_gpu_t*>(current_gpu); }

    // An empty function means the double keeps its default adapter; the hook tests for that before
    // calling it.
    std::function<void(direct3d_script&)> script;
    // Declared before the folder and the window, so by C++ rules it is destroyed after both of
    // them.
    seam_guard guard;
    host_root root;
    test_window window{160, 120};
    shell_t* shell = CreateVistalShell();
};

// Mask for comparing the vertex processing choice by itself. Other behavior flags, such as the
// multithreaded one, would otherwise upset an exact comparison.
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
        // Guards the back() calls below, which are undefined on an empty vector.
        ASSERT_FALSE(d3d().create_device_calls.empty());
        EXPECT_EQ(d3d().create_device_calls.back().behavior_flags & processing_flags, c.want) << c.name;
        EXPECT_NE(d3d().create_device_calls.back().behavior_flags & D3DCREATE_MULTITHREADED, 0u)
            << "the loader makes device objects: a multithreaded device";
        // The next case needs a device made from its own script, so this one has to be gone before
        // start() is called again.
        the_shell.shutdown();
    }
    // Back to the default adapter: the remaining check is about the loader setting and should not
    // depend on the last profile.
    script = nullptr;
    ASSERT_TRUE(start("enable_background_loader=0\n"));
    EXPECT_EQ(d3d().create_device_calls.back().behavior_flags & D3DCREATE_MULTITHREADED, 0u)
        << "without a loader the device is not multithreaded";
}

TEST_F(device_double_tests, the_first_adapter_that_answers_gets_the_device)
{
    script = [](direct3d_script& s) { profile_two_adapters(s); };
    ASSERT_TRUE(start());
    // The list has one entry, yet that entry is adapter 1. Position in the list and Direct3D
    // ordinal are different numbers, and device creation must be given the ordinal.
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
    // Neither side is a power of two, so both must move: 100 goes up to 128 and 60 up to 64. The
    // result has a ratio of 2 to 1, well inside the limit of 8, so the aspect rule does not change
    // it further.
    const uint32_t in[2] = {100, 60};
    uint32_t out[2] = {};
    fit_texture_size(current_gpu, false, false, 0, in, out);
    EXPECT_EQ(out[0], 128u);
    EXPECT_EQ(out[1], 64u);
}

// Three starts share one settings global. The first clears the value because the card lacks DXT,
// the second has a capable card but a file without the key, and only the third, whose file names
// the key, brings it back to 1.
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

// Walks creation results through to the error code and the message box. The two
// D3DERR_NOTAVAILABLE rows give the same code but different texts, since only the text depends on
// the remote session.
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
        // The seam's record grows over the whole test, so it is emptied for each case; otherwise
        // the count of 1 below would fail from the second message on.
        seams_seen.message_texts.clear();
        remote_session = c.remote;
        script = [&c](direct3d_script& s) { s.create_device_results = {c.result}; };
        // The setting asks for English, which is what makes the literal texts in the table
        // comparable whatever the language of the machine.
        EXPECT_FALSE(start("english_message=1\n"));
        EXPECT_EQ(device_error, c.error) << std::hex << c.result;
        // A failed start must leave no half-made device behind. The loop relies on this too, as it
        // starts again without a shutdown in between.
        EXPECT_EQ(current_gpu, nullptr);
        EXPECT_TRUE(adapter_list.empty()) << "Direct3D released again";
        if (!c.english) {
            EXPECT_TRUE(seams_seen.message_texts.empty()) << std::hex << c.result;
        } else {
            ASSERT_EQ(seams_seen.message_texts.size(), 1u) << std::hex << c.result;
            // rfind with position 0 can only match at the very start, so this tests for a prefix
            // and leaves the rest of the message free.
            EXPECT_EQ(seams_seen.message_texts[0].rfind(c.english, 0), 0u) << seams_seen.message_texts[0];
        }
    }
}

// What a media saw when it was told of a device loss: whether the loader's
// work on it had been waited for, and how many resets had been made.
struct device_loss_notice {
    uint32_t state;
    size_t resets;
};
// A global because the media are made by a plain creation function that has no way to reach the
// fixture. The test empties it before each step whose notices it wants to count.
std::vector<device_loss_notice> notices;
// The loading steps do nothing, so the media's state changes only through the loader and the code
// that collects its work. on_device_lost() takes a snapshot at the moment of the call, which lets
// the test judge order afterwards.
class reset_watching_media final : public media_t {
public:
    void read() override {}
    void parse() override {}
    void create_device_objects() override {}
    void finish() override {}
    void unload() override {}
    // Matches the plain new in create_watching; the object must therefore never be placed on the
    // stack or deleted a second time by its user.
    void destroy() override { delete this; }
    void* get_interface() override { return this; }
    void on_device_lost() override { notices.push_back({state, direct3d_double::latest()->reset_parameters.size()}); }
};
media_t* create_watching(const char*, uintptr_t)
{
    return new reset_watching_media;
}

// Takes a device through loss, waiting, reset, a mode change and a failed reset. The queued
// results are used up one per call, and calls succeed again once a queue is empty, so the number
// of entries queued decides how many frames see the failure.
TEST_F(device_double_tests, a_lost_device_is_waited_for_then_reset_and_drawn_again)
{
    ASSERT_TRUE(start());
    const uint32_t type = register_media_type(return_true, create_watching, do_nothing);
    const media_handle pending = find_or_create_media(type, "pending", 0);
    void* out = nullptr;
    // The false return is wanted: it shows that the load is still outstanding when the device is
    // lost, so there is something to wait for.
    EXPECT_FALSE(acquire_media(pending, false, &out)) << "handed to the loader";

    ASSERT_TRUE(shell->begin_frame(0, 0));
    // The loss is reported by Present, so it is end_frame() that notices it and sets the flag;
    // begin_frame() has already succeeded.
    d3d().script.device.results[device_method::present] = {D3DERR_DEVICELOST};
    shell->end_frame();
    EXPECT_TRUE(the_shell.device_lost);

    d3d().script.device.results[device_method::test_cooperative_level] = {D3DERR_DEVICELOST};
    EXPECT_FALSE(shell->begin_frame(0, 0)) << "still lost: skip the frame";
    EXPECT_TRUE(the_shell.device_lost);
    // While the cooperative level is still D3DERR_DEVICELOST a Reset cannot succeed, so none may
    // be tried.
    EXPECT_TRUE(d3d().reset_parameters.empty());

    // D3DERR_DEVICENOTRESET is Direct3D's sign that the device can now be reset. The next
    // begin_frame() does so and goes on to draw in the same call.
    d3d().script.device.results[device_method::test_cooperative_level] = {D3DERR_DEVICENOTRESET};
    notices.clear();
    ASSERT_TRUE(shell->begin_frame(0, 0)) << "not reset: reset and draw";
    EXPECT_FALSE(the_shell.device_lost);
    EXPECT_EQ(d3d().reset_parameters.size(), 1u);
    // Nothing collects the loader's work but the wait, so the state at the
    // notice shows whether the wait came first; the count shows the reset
    // came after.
    ASSERT_EQ(notices.size(), 1u);
    // Had the notice come first, the media would still be in an earlier loading state, and the
    // loader could be working on it while the device is being reset.
    EXPECT_EQ(notices[0].state, uint32_t(task_state_loaded)) << "the loader was waited for before the notice";
    // Resources in the default pool must be released before Reset, or Reset fails. A count of 0 at
    // the notice proves that the media had their chance in time.
    EXPECT_EQ(notices[0].resets, 0u) << "media are told before the reset";
    EXPECT_EQ(d3d().reset_parameters[0].BackBufferWidth, 160u) << "reset with the settings in force";
    shell->end_frame();

    // A display-mode change keeps the same order.
    const media_handle second = find_or_create_media(type, "second", 0);
    // Puts the second media into the loader's hands, so the mode change also meets unfinished
    // work.
    EXPECT_FALSE(acquire_media(second, false, &out));
    notices.clear();
    ASSERT_TRUE(shell->set_display_mode(200, 150, false, true));
    // Both media are told, the one loaded earlier and the one just requested. Their order is not
    // fixed by the test, hence the loop.
    ASSERT_EQ(notices.size(), 2u);
    for (const device_loss_notice& notice : notices) {
        EXPECT_EQ(notice.state, uint32_t(task_state_loaded));
        // One reset was made by the recovery above. Still reading 1 here means the mode change's
        // own reset had not happened yet; it brings the total to 2 afterwards.
        EXPECT_EQ(notice.resets, 1u);
    }
    EXPECT_EQ(d3d().reset_parameters.size(), 2u);

    // A reset that fails keeps the device lost and is tried again.
    d3d().script.device.results[device_method::present] = {D3DERR_DEVICELOST};
    ASSERT_TRUE(shell->begin_frame(0, 0));
    shell->end_frame();
    // Two entries for two frames. The first begin_frame() takes one and its reset fails; the
    // second takes the other and finds the reset queue empty, so its reset succeeds.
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
    // The title becomes the caption of the message box, which is checked below.
    SetWindowTextA(window.handle(), "Game");
    ASSERT_TRUE(shell->begin_frame(0, 0));
    d3d().script.device.results[device_method::present] = {D3DERR_DRIVERINTERNALERROR};
    // Because the termination is only recorded, end_frame() returns here and the checks can run.
    // The message must have been shown before that point, as a real process would be gone.
    shell->end_frame();
    ASSERT_EQ(seams_seen.message_texts.size(), 1u);
    EXPECT_EQ(seams_seen.message_texts[0], driver_error_message_text(false)) << "English while the setting is 0";
    // The game window as owner ties the box to it, so it does not appear as a separate window
    // behind the game.
    EXPECT_EQ(seams_seen.message_owners[0], window.handle());
    EXPECT_EQ(seams_seen.message_captions[0], "Game");
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(terminated_with, driver_failure_exit_code) << "the process ends, not with 0";
}

TEST_F(device_double_tests, display_mode_changes)
{
    ASSERT_TRUE(start());
    // Asks for exactly what start() opened. A reset would be costly and would make media rebuild
    // their device objects, so equal settings must not reach the device.
    EXPECT_TRUE(shell->set_display_mode(160, 120, false, false));
    EXPECT_TRUE(d3d().reset_parameters.empty()) << "the mode in force: nothing to do";

    ASSERT_TRUE(shell->set_display_mode(200, 150, false, false));
    ASSERT_EQ(d3d().reset_parameters.size(), 1u);
    EXPECT_EQ(d3d().reset_parameters[0].BackBufferWidth, 200u);
    // The back buffer and the window are changed together: the client area must match the new
    // size, or Present would stretch the picture.
    RECT client = {};
    GetClientRect(window.handle(), &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
    display_mode_option mode = {};
    shell->get_option(shell_option_display_mode, &mode, 0);
    EXPECT_EQ(mode.width, 200);
    EXPECT_EQ(mode.height, 150);

    // Both failures are queued ahead. The mode change meets the failing reset, and the next
    // begin_frame() meets D3DERR_DEVICENOTRESET and resets again, this time with nothing queued
    // against it.
    d3d().script.device.results[device_method::reset] = {D3DERR_DEVICELOST};
    d3d().script.device.results[device_method::test_cooperative_level] = {D3DERR_DEVICENOTRESET};
    EXPECT_FALSE(shell->set_display_mode(240, 180, false, false));
    EXPECT_TRUE(the_shell.device_lost) << "a failed reset leaves the device lost: the next frame recovers";
    EXPECT_TRUE(shell->begin_frame(0, 0));
    shell->end_frame();
    EXPECT_FALSE(the_shell.device_lost);

    const display_mode_option wanted = {0, 180, 140};
    // The option takes the address of a structure passed as an integer, and 0 is its answer for
    // success. The structure only has to live for the length of the call here.
    EXPECT_EQ(shell->set_option(shell_option_display_mode, reinterpret_cast<uintptr_t>(&wanted), 0), 0u);
    EXPECT_EQ(current_gpu->get_device_settings()->back_buffer_width, 180u);
}

// The device layer keeps a copy of what it last sent and drops repeats. Each step clears or counts
// the recorded calls to show which requests got through.
TEST_F(device_double_tests, cached_states_reach_the_device_once)
{
    ASSERT_TRUE(start());
    direct3d_double& double_ = d3d();
    // Start-up sends many states of its own; without this the counts below would include them.
    double_.device_calls.clear();
    current_gpu->set_texture_factor(0xFFFFFFFF);
    EXPECT_EQ(double_.count(device_method::set_render_state), 0u) << "the reset value is already there";
    current_gpu->set_texture_factor(0xFF00FF00);
    current_gpu->set_texture_factor(0xFF00FF00);
    // Three requests, one call: the first equalled the reset value and the third repeated the
    // second.
    EXPECT_EQ(double_.count(device_method::set_render_state), 1u);

    current_gpu->set_software_vertex_processing(true);
    EXPECT_EQ(double_.count(device_method::set_software_vertex_processing), 0u) << "not a mixed-mode device";

    IDirect3DVertexDeclaration9* declaration = nullptr;
    // Hands the caller a reference of its own, which is why the declaration is released at the end
    // of this step.
    ASSERT_TRUE(current_gpu->get_vertex_declaration(0x142, &declaration));
    current_gpu->set_fvf(0x142);
    current_gpu->set_vertex_declaration(declaration);
    current_gpu->set_fvf(0x142);
    // The FVF value is the same both times, but setting a declaration replaces the FVF on the
    // device. A cache comparing only FVF values would wrongly skip the second call.
    EXPECT_EQ(double_.count(device_method::set_fvf), 2u) << "switching back from a declaration sends again";
    declaration->Release();

    // Start-up may have given the skinning shaders their register already:
    // start from none.
    current_gpu->set_view_projection_register(0xFFFFFFFF);
    double_.device_calls.clear();
    current_gpu->set_view_projection_register(1);
    D3DXMATRIX projection;
    D3DXMatrixScaling(&projection, 2, 3, 4);
    current_gpu->set_projection_matrix(&projection);
    std::vector<device_call> uploads = double_.calls_of(device_method::set_vertex_shader_constant_f);
    // One upload comes from choosing the register and one from the new projection. uploads[1] is
    // the latter.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].args[0], 1u);
    // A 4 x 4 matrix fills four constant registers of four floats each.
    EXPECT_EQ(uploads[1].args[2], 4u);
    // Element 5 is row 1, column 1 of the matrix, where the scaling by 2, 3, 4 has its 3.
    EXPECT_FLOAT_EQ(uploads[1].floats[5], 3.0f) << "the transposed view-projection";
    current_gpu->set_view_projection_register(5);
    uploads = double_.calls_of(device_method::set_vertex_shader_constant_f);
    // Moving from register 1 to 5 adds two uploads, one to clear the old place and one to fill the
    // new. Without the first, a stale matrix would stay at register 1.
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(uploads[2].args[0], 1u) << "the old registers are cleared first";
    // The clearing value is not all zeros: the first register gets 0 in x and 1 in w.
    EXPECT_FLOAT_EQ(uploads[2].floats[3], 1.0f);
    EXPECT_FLOAT_EQ(uploads[2].floats[0], 0.0f);
    EXPECT_EQ(uploads[3].args[0], 5u);
}

TEST_F(device_double_tests, state_blocks_record_long_transitions_once)
{
    ASSERT_TRUE(start("use_stateblock=1\nmin_stateblock_states_count=5\n"));
    // Built from the defaults so that only the listed fields differ. The count of differing fields
    // decides between direct calls and a state block, with the threshold set to 5 above.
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
        // Set 0 is the default set, so each round makes one transition away from the defaults and
        // one back.
        current_gpu->select_state_set(0);
    }
    EXPECT_EQ(double_.count(device_method::begin_state_block), 0u) << "4 changes are sent directly";
    // 2 rounds times 2 directions times 4 differing states.
    EXPECT_EQ(double_.count(device_method::set_render_state), 16u);
    for (int round = 0; round < 3; ++round) {
        current_gpu->select_state_set(five_id);
        current_gpu->select_state_set(0);
    }
    // Six transitions, but only two kinds: defaults to `five` and back. The later rounds replay
    // the recorded blocks.
    EXPECT_EQ(double_.count(device_method::begin_state_block), 2u) << "each direction recorded once";

    double_.device_calls.clear();
    // Taken as a copy, since the pointer leads into the device's own settings, which a reset may
    // write to.
    const device_settings in_force = *current_gpu->get_device_settings();
    ASSERT_TRUE(current_gpu->reset_device(&in_force));
    // Only the first recording fails. The way back records normally, and the third selection, the
    // same transition as the first, must not begin a block again, so the count stops at 2.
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
    // Start-up may already have made vertex buffers, so the test counts from here and not from 0.
    const size_t before = d3d().count(device_method::create_vertex_buffer);
    uint32_t first = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(current_gpu->lock_dynamic_vertex_buffer(4, 20, &first, &buffer), nullptr);
    // The failure is remembered. Trying again for every batch of every frame would repeat a slow,
    // hopeless allocation.
    EXPECT_EQ(current_gpu->lock_dynamic_vertex_buffer(4, 20, &first, &buffer), nullptr);
    EXPECT_EQ(d3d().count(device_method::create_vertex_buffer), before + 1);
    current_gpu->set_dynamic_vertex_buffer_size(128000);
    EXPECT_NE(current_gpu->lock_dynamic_vertex_buffer(4, 20, &first, &buffer), nullptr) << "a new size tries again";
    // Only the successful lock is paired with an unlock; the two that returned null hold nothing.
    current_gpu->unlock_dynamic_vertex_buffer();
}

// The caps are queried once by the probe and again later. What the probe found must be kept, or a
// failing second query would drop the device to software processing.
TEST_F(device_double_tests, hardware_vertex_processing_survives_a_failed_second_caps_query)
{
    struct probe_case {
        const char* name;
        bool pure;
        DWORD flags;
        uint32_t mode;
    };
    const probe_case cases[] = {
        {"hardware", false, D3DCREATE_HARDWARE_VERTEXPROCESSING, vertex_processing_hardware},
        {"pure", true, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, vertex_processing_pure_hardware},
    };
    for (const probe_case& c : cases) {
        script = [&c](direct3d_script& s) {
            caps_script& caps = s.adapters[0].caps;
            caps.hardware_transform = true;
            caps.pure_device = c.pure;
            caps.vertex_shader_version = 0xFFFE0101;
            caps.max_vertex_shader_const = 96;  // 30 shader bones: hardware
            caps.results = {D3D_OK, D3DERR_NOTAVAILABLE};  // the probe answers, the second query fails
        };
        ASSERT_TRUE(start()) << c.name;
        EXPECT_EQ(d3d().create_device_calls.back().behavior_flags & processing_flags, c.flags) << c.name;
        // From here on caps queries fail, so get_vertex_processing_caps() can give the right mode
        // only from what is already known.
        d3d().script.adapters[0].caps.failure = D3DERR_NOTAVAILABLE;
        EXPECT_EQ(current_gpu->get_vertex_processing_caps(), c.mode) << c.name << ": the probe's answer";
        d3d().script.adapters[0].caps.failure = D3D_OK;
        the_shell.shutdown();
    }
}

TEST_F(device_double_tests, a_window_of_no_size_keeps_the_size_direct3d_took)
{
    // The file is written by hand because start() fixes the size at 160 x 120, and this test must
    // pass 0 x 0.
    root.folder.write("config.ini", "[Client]\n");
    ASSERT_TRUE(shell->initialize(window.handle(), 0, 0, false));
    ASSERT_FALSE(d3d().create_device_calls.empty());
    EXPECT_EQ(d3d().create_device_calls.back().parameters.BackBufferWidth, 0u) << "0 x 0 asks for the client area";
    // Direct3D replaces a zero back buffer size in windowed mode by the client area's. The layer
    // has to store that result, not the zeros it asked with.
    EXPECT_EQ(current_gpu->get_device_settings()->back_buffer_width, 160u);
    EXPECT_EQ(current_gpu->get_device_settings()->back_buffer_height, 120u);
    display_mode_option mode = {};
    shell->get_option(shell_option_display_mode, &mode, 0);
    EXPECT_EQ(mode.width, 160);
    EXPECT_EQ(mode.height, 120);

    // Moves the back buffer away from 160 x 120 first, so that the size read after the 0 x 0
    // request must come from the reset and not from start-up.
    ASSERT_TRUE(shell->set_display_mode(200, 150, false, true));
    ASSERT_TRUE(shell->set_display_mode(0, 0, false, true));
    ASSERT_EQ(d3d().reset_parameters.size(), 2u);
    EXPECT_EQ(d3d().reset_parameters[1].BackBufferWidth, 0u);
    EXPECT_EQ(current_gpu->get_device_settings()->back_buffer_width, 160u) << "a reset keeps the size taken too";
    EXPECT_EQ(current_gpu->get_device_settings()->back_buffer_height, 120u);
    // Equals the size taken, though the last request said 0 x 0. If the zeros had been stored,
    // this would look like a change and cause a third reset.
    EXPECT_TRUE(shell->set_display_mode(160, 120, false, true));
    EXPECT_EQ(d3d().reset_parameters.size(), 2u) << "the size in force is known: nothing to do";
}

TEST_F(device_double_tests, full_screen_without_a_mode_of_the_size_opens_a_window_on_the_desktop)
{
    script = [](direct3d_script& s) {
        adapter_script& card = s.adapters[0];
        card.desktop_mode = D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8};
        // Neither mode is 1000 x 700, and 1024 x 768 is there as a tempting near match that must
        // not be chosen.
        card.modes[D3DFMT_X8R8G8B8] = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8}};
    };
    root.folder.write("config.ini", "[Client]\n");
    // The last argument asks for full screen, which start() never does, hence the direct call.
    ASSERT_TRUE(shell->initialize(window.handle(), 1000, 700, true));
    const device_settings* chosen = current_gpu->get_device_settings();
    EXPECT_EQ(chosen->windowed, 1);
    EXPECT_EQ(chosen->back_buffer_width, 1000u);
    EXPECT_EQ(chosen->back_buffer_height, 700u);
    EXPECT_EQ(chosen->display_mode.Width, 800u) << "the desktop mode, not the nearest full-screen mode 1024 x 768";
    // In a window the display mode describes the desktop, so it stays at 800 x 600 even though the
    // back buffer is larger than that.
    EXPECT_EQ(chosen->display_mode.Height, 600u);
    EXPECT_EQ(chosen->display_mode.Format, D3DFMT_X8R8G8B8);
    const D3DPRESENT_PARAMETERS& asked = d3d().create_device_calls.back().parameters;
    EXPECT_TRUE(asked.Windowed);
    EXPECT_EQ(asked.BackBufferWidth, 1000u);
    EXPECT_EQ(asked.Flags, DWORD(D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL)) << "no lockable full-screen back buffer";
}

TEST_F(device_double_tests, texture_formats_are_chosen_anew_by_each_start_up)
{
    script = [](direct3d_script& s) { profile_no_dxt_card(s); };
    ASSERT_TRUE(start());
    ASSERT_TRUE(texture_formats_chosen);
    // dxt_number() gives 0 for a format outside the DXT family, so this holds whichever
    // uncompressed format was picked.
    EXPECT_EQ(dxt_number(compressed_texture_format), 0u) << "a card without DXT";
    EXPECT_EQ(dxt_number(compressed_alpha_texture_format), 0u);
    the_shell.shutdown();
    // The chosen formats are globals. If they survived the shutdown, the second start below would
    // keep the choice made for the card without DXT.
    EXPECT_FALSE(texture_formats_chosen) << "forgotten with the device they were chosen for";
    EXPECT_EQ(plain_texture_format, D3DFMT_UNKNOWN);

    script = nullptr;
    ASSERT_TRUE(start());
    EXPECT_EQ(compressed_texture_format, D3DFMT_DXT1) << "the next device's own choice";
    EXPECT_EQ(compressed_alpha_texture_format, D3DFMT_DXT5);
    the_shell.shutdown();

    // Same adapter as the start before; only the setting differs, so the setting alone explains
    // the smaller alpha.
    ASSERT_TRUE(start("enable_32bits_color=0\n"));
    EXPECT_EQ(format_alpha_bits(alpha_texture_format), 4u) << "16-bit colour chooses 4 alpha bits";
}

// Follows one state block's reference count. Creation gives one reference, which the transition
// takes over, and AddRef adds the test's own. Rebuilding should drop the first, so the last
// Release reaches 0; a leaked reference would leave 1.
TEST_F(device_double_tests, rebuilding_a_transition_releases_its_state_block)
{
    ASSERT_TRUE(start());
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(current_gpu->get_device()->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    block->AddRef();  // the test's own hold
    state_transition transition;
    transition.state_block = block;
    // Set on purpose, to see that a rebuild also forgets an earlier failure and lets the new
    // transition be recorded.
    transition.block_failed = 1;
    render_state_set blended = default_render_state_set;
    blended.alpha_blend_enable = 1;
    build_state_transition(&transition, &default_render_state_set, &blended);
    EXPECT_EQ(transition.state_block, nullptr);
    EXPECT_EQ(transition.block_failed, 0);
    // The two sets differ in alpha blending only, so the transition holds a single state and value
    // pair.
    EXPECT_EQ(transition.pair_count, 1u);
    EXPECT_EQ(block->Release(), 0u) << "the transition gave its reference back";
}

TEST_F(device_double_tests, reset_present_and_cooperative_level_results_become_device_errors)
{
    ASSERT_TRUE(start());
    // A value that no row expects. It tells a code that was set to 0 from one that was not
    // written.
    constexpr uint32_t untouched = 99;
    struct error_case {
        HRESULT result;
        uint32_t reset, present, cooperative;
    };
    // The same HRESULT maps differently by call. D3DERR_OUTOFVIDEOMEMORY is 3 from a reset but 0
    // from the others, and D3DERR_DEVICENOTRESET has a code, 6, only from the cooperative level.
    // Results without a code of their own give 0.
    const error_case cases[] = {
        {D3DERR_DRIVERINTERNALERROR, 7, 7, 7},
        {D3DERR_OUTOFVIDEOMEMORY, 3, 0, 0},
        {D3DERR_DEVICELOST, 5, 5, 5},
        {D3DERR_INVALIDCALL, 4, 0, 0},
        {D3DERR_DEVICENOTRESET, 0, 0, 6},
        {D3DERR_NOTAVAILABLE, 0, 0, 0},
        {E_FAIL, 0, 0, 0},
    };
    device_script& device = d3d().script.device;
    for (const error_case& c : cases) {
        const device_settings in_force = *current_gpu->get_device_settings();
        // Put back before every call, so a code written by the previous one cannot pass for this
        // one's.
        device_error = untouched;
        device.results[device_method::reset] = {c.result};
        EXPECT_FALSE(current_gpu->reset_device(&in_force));
        EXPECT_EQ(device_error, c.reset) << "reset " << std::hex << c.result;
        EXPECT_EQ(current_gpu->get_device_settings()->back_buffer_width, in_force.back_buffer_width)
            << "a failed reset keeps the settings in force";

        device_error = untouched;
        device.results[device_method::present] = {c.result};
        EXPECT_FALSE(current_gpu->present());
        EXPECT_EQ(device_error, c.present) << "present " << std::hex << c.result;

        device_error = untouched;
        device.results[device_method::test_cooperative_level] = {c.result};
        EXPECT_FALSE(current_gpu->test_cooperative_level());
        EXPECT_EQ(device_error, c.cooperative) << "cooperative level " << std::hex << c.result;
    }
    device_error = untouched;
    const device_settings in_force = *current_gpu->get_device_settings();
    // Each queued result was used up by its own call, so these three meet a device that works.
    EXPECT_TRUE(current_gpu->reset_device(&in_force));
    EXPECT_TRUE(current_gpu->present());
    EXPECT_TRUE(current_gpu->test_cooperative_level());
    EXPECT_EQ(device_error, untouched) << "success leaves the code as it was";
}

TEST_F(device_double_tests, a_reset_sends_the_default_states_then_the_cached_ones)
{
    ASSERT_TRUE(start());
    // Differs from the defaults in two render states, one stage state and one sampler state. Those
    // numbers return in the counts at the end.
    render_state_set blended = default_render_state_set;
    blended.lighting = 0;
    blended.alpha_blend_enable = 1;
    blended.color_op = D3DTOP_SELECTARG2;
    blended.min_filter = D3DTEXF_LINEAR;
    const uint32_t id = current_gpu->register_state_set(&blended);
    current_gpu->select_state_set(id);
    // A cached state with a value other than its reset value, so the reset has something to put
    // back.
    current_gpu->set_texture_factor(0xFF102030);

    direct3d_double& double_ = d3d();
    double_.device_calls.clear();
    const device_settings in_force = *current_gpu->get_device_settings();
    ASSERT_TRUE(current_gpu->reset_device(&in_force));
    std::vector<device_call> states;
    for (const device_call& call : double_.device_calls)
        if (call.method == device_method::set_render_state || call.method == device_method::set_texture_stage_state ||
            call.method == device_method::set_sampler_state)
            states.push_back(call);
    // The table's states come first, then three cached ones. The fixed indexes 22 to 24 below are
    // those three only while the table has 22 entries; a field added to the table shifts them.
    ASSERT_EQ(states.size(), render_state_count + 3);
    for (uint32_t i = 0; i < render_state_count; ++i) {
        const render_state_field& field = render_state_fields[i];
        const device_call& call = states[i];
        const device_method want = field.group == render_state_group_render  ? device_method::set_render_state
                                   : field.group == render_state_group_stage ? device_method::set_texture_stage_state
                                                                             : device_method::set_sampler_state;
        ASSERT_EQ(call.method, want) << "state " << i << " in set order";
        // SetRenderState takes state and value, while the stage and sampler calls take a stage or
        // sampler number in front. `first` is the index of the state in the recorded arguments.
        const size_t first = want == device_method::set_render_state ? 0 : 1;
        if (first) {
            EXPECT_EQ(call.args[0], 0u) << "stage and sampler 0";
        }
        EXPECT_EQ(call.args[first], field.state) << "state " << i;
        // The table holds member pointers, so the expected value is read from the default set by
        // the same field the device layer uses.
        EXPECT_EQ(call.args[first + 1], default_render_state_set.*field.value) << "state " << i;
    }
    // Then the cached states go back to their reset values.
    EXPECT_EQ(states[22].args[0], uintptr_t(D3DRS_VERTEXBLEND));
    EXPECT_EQ(states[23].args[0], uintptr_t(D3DRS_INDEXEDVERTEXBLENDENABLE));
    EXPECT_EQ(states[24].args[0], uintptr_t(D3DRS_TEXTUREFACTOR));
    EXPECT_EQ(states[24].args[1], 0xFFFFFFFFu);
    for (device_method unbound : {device_method::set_stream_source, device_method::set_indices,
                                  device_method::set_texture, device_method::set_vertex_shader}) {
        const std::vector<device_call> calls = double_.calls_of(unbound);
        ASSERT_EQ(calls.size(), 1u) << device_method_name(unbound);
        // The comparison gives the argument index as 0 or 1: SetStreamSource and SetTexture have a
        // number first and the pointer second, the other two have the pointer first.
        EXPECT_EQ(calls[0].args[unbound == device_method::set_stream_source || unbound == device_method::set_texture],
                  0u)
            << device_method_name(unbound) << " unbinds";
    }

    double_.device_calls.clear();
    current_gpu->select_state_set(id);
    // Nothing is selected any more after a reset, so choosing the set again sends its four
    // differences from the defaults, although it was the selected set before.
    EXPECT_EQ(double_.count(device_method::set_render_state), 2u) << "the set's difference from the defaults";
    EXPECT_EQ(double_.count(device_method::set_texture_stage_state), 1u);
    EXPECT_EQ(double_.count(device_method::set_sampler_state), 1u);
}

// Turns an enumeration's count and buffer into a list and frees the buffer. The buffer comes by
// reference because callers fill it in the other argument of the same call; a copy could be taken
// before the enumeration has written it.
std::vector<D3DFORMAT> formats_of(uint32_t count, ID3DXBuffer*& buffer)
{
    std::vector<D3DFORMAT> formats;
    // With nothing found the enumeration does not write its output, so the pointer may be null or
    // stale and must not be touched.
    if (count == 0)
        return formats;
    const auto* first = static_cast<const D3DFORMAT*>(buffer->GetBufferPointer());
    // Copied out first, since the memory belongs to the buffer and goes with the Release below.
    formats.assign(first, first + count);
    buffer->Release();
    buffer = nullptr;
    return formats;
}

TEST_F(device_double_tests, format_enumerations_under_the_device_in_force)
{
    ASSERT_TRUE(start());
    const device_settings in_force = *current_gpu->get_device_settings();
    const D3DFORMAT display = in_force.display_mode.Format;
    const D3DFORMAT depth = static_cast<D3DFORMAT>(in_force.depth_stencil_format);
    // The script of the live double. Rules added here act on later queries without a new start,
    // which lets one device meet several adapters' worth of answers.
    adapter_script& card = d3d().script.adapters[0];

    // Render-target surfaces and textures pass their format check for the
    // listed formats only.
    auto render_targets = [&card](D3DRESOURCETYPE type, std::set<D3DFORMAT> formats) {
        format_rule allowed;
        allowed.resource_type = type;
        allowed.usage = D3DUSAGE_RENDERTARGET;
        allowed.formats = formats;
        allowed.result = D3D_OK;
        format_rule others = allow_only_formats(formats, type);
        others.usage = D3DUSAGE_RENDERTARGET;
        // The permission and the refusal carry the same resource type and usage, so surfaces and
        // textures can be given different lists side by side.
        card.format_rules.push_back(allowed);
        card.format_rules.push_back(others);
    };
    render_targets(D3DRTYPE_SURFACE, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5});
    render_targets(D3DRTYPE_TEXTURE, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4});
    // The depth buffer in force matches on the display's format, but not
    // with R5G6B5 or A4R4G4B4.
    card.depth_stencil_rules = {
        {display, D3DFMT_R5G6B5, any_format, D3DERR_NOTAVAILABLE},
        {display, D3DFMT_A4R4G4B4, any_format, D3DERR_NOTAVAILABLE},
        {display, any_format, depth, D3D_OK},
        {any_format, any_format, any_format, D3DERR_NOTAVAILABLE},
    };
    // A1R5G5B5 offers no quality level for the device's multisampling.
    card.multisample_rules = {
        {D3DFMT_A1R5G5B5, in_force.windowed != 0, D3DMULTISAMPLE_TYPE(in_force.multisample_type), D3D_OK, 0},
        {any_format, in_force.windowed != 0, D3DMULTISAMPLE_TYPE(in_force.multisample_type), D3D_OK, 1},
        {any_format, std::nullopt, std::nullopt, D3DERR_NOTAVAILABLE, 0},
    };
    // The first matching rule counts, so the catch-all stands last. Allowed conversions are
    // X8R8G8B8 to A4R4G4B4 and A8R8G8B8 to X8R8G8B8; a format to itself is not allowed.
    card.format_conversion_rules = {
        {D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3D_OK},
        {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3D_OK},
        {any_format, any_format, D3DERR_NOTAVAILABLE},
    };

    using list = std::vector<D3DFORMAT>;
    ID3DXBuffer* buffer = nullptr;
    EXPECT_EQ(formats_of(current_gpu->enumerate_render_target_formats(&buffer), buffer),
              (list{D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}))
        << "R5G6B5 fails the depth match, A1R5G5B5 the multisample levels";
    EXPECT_EQ(formats_of(current_gpu->enumerate_render_target_texture_formats(&buffer), buffer),
              (list{D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}));
    // A texture format is copyable when some render-target surface format converts to it. X8R8G8B8
    // is reached from A8R8G8B8, while nothing converts to A8R8G8B8.
    EXPECT_EQ(formats_of(current_gpu->enumerate_copyable_render_target_texture_formats(&buffer), buffer),
              list{D3DFMT_X8R8G8B8});
    EXPECT_EQ(formats_of(current_gpu->enumerate_render_target_formats_convertible_to(D3DFMT_A4R4G4B4, &buffer),
                         buffer),
              list{D3DFMT_X8R8G8B8});
    EXPECT_EQ(formats_of(current_gpu->enumerate_render_target_formats_convertible_to(D3DFMT_X8R8G8B8, &buffer),
                         buffer),
              list{D3DFMT_A8R8G8B8});
    // A pointer that is never followed. Being neither null nor real, it shows whether an
    // enumeration wrote to its output.
    ID3DXBuffer* const sentinel = reinterpret_cast<ID3DXBuffer*>(uintptr_t(0x10));
    buffer = sentinel;
    EXPECT_EQ(current_gpu->enumerate_render_target_formats_convertible_to(D3DFMT_R5G6B5, &buffer), 0u);
    EXPECT_EQ(buffer, sentinel) << "nothing found: the output is left alone";

    // No texture format passes the depth match: those that pass the first
    // test stand in.
    card.format_rules.clear();
    // R5G6B5 and A4R4G4B4 are the two formats refused by the depth rules, so offering just these
    // as textures leaves the strict pass with no result.
    render_targets(D3DRTYPE_SURFACE, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8});
    render_targets(D3DRTYPE_TEXTURE, {D3DFMT_A4R4G4B4, D3DFMT_R5G6B5});
    buffer = nullptr;
    EXPECT_EQ(formats_of(current_gpu->enumerate_render_target_texture_formats(&buffer), buffer),
              (list{D3DFMT_R5G6B5, D3DFMT_A4R4G4B4}))
        << "candidate order";
    EXPECT_EQ(formats_of(current_gpu->enumerate_copyable_render_target_texture_formats(&buffer), buffer),
              list{D3DFMT_A4R4G4B4});

    // Without render-target surfaces nothing is copyable.
    card.format_rules.clear();
    // An empty list refuses every render-target surface. Copying needs a surface as its source, so
    // the copyable list empties too, while the plain texture list does not depend on surfaces.
    render_targets(D3DRTYPE_SURFACE, {});
    render_targets(D3DRTYPE_TEXTURE, {D3DFMT_A4R4G4B4});
    buffer = sentinel;
    EXPECT_EQ(current_gpu->enumerate_render_target_formats(&buffer), 0u);
    EXPECT_EQ(current_gpu->enumerate_copyable_render_target_texture_formats(&buffer), 0u);
    EXPECT_EQ(buffer, sentinel);
    buffer = nullptr;
    EXPECT_EQ(formats_of(current_gpu->enumerate_render_target_texture_formats(&buffer), buffer),
              list{D3DFMT_A4R4G4B4});
}

// Follows the write cursor of a 640-byte buffer. Two batches of 320 bytes fill it, the next vertex
// renews it and leaves the cursor at 32, and a stride of 20 raises that to 40, which is vertex 2.
// The last request needs 21 x 32 = 672 bytes and cannot fit even an empty buffer.
TEST_F(device_double_tests, lock_flags_reach_the_shared_vertex_buffer)
{
    ASSERT_TRUE(start());
    current_gpu->set_dynamic_vertex_buffer_size(640);
    direct3d_double& double_ = d3d();
    double_.device_calls.clear();
    struct lock_case {
        const char* name;
        uint32_t count, stride;
        bool ok;
        uint32_t first_vertex, offset, size, flags;
    };
    const lock_case cases[] = {
        {"first batch", 10, 32, true, 0, 0, 320, D3DLOCK_NOOVERWRITE},
        {"fits after it", 10, 32, true, 10, 320, 320, D3DLOCK_NOOVERWRITE},
        {"full: renew", 1, 32, true, 0, 0, 0, D3DLOCK_DISCARD},
        {"another stride, aligned", 4, 20, true, 2, 40, 80, D3DLOCK_NOOVERWRITE},
        {"larger than the buffer", 21, 32, false, 0, 0, 0, 0},
    };
    size_t locks = 0;
    for (const lock_case& c : cases) {
        uint32_t first = 99;
        IDirect3DVertexBuffer9* buffer = nullptr;
        void* memory = current_gpu->lock_dynamic_vertex_buffer(c.count, c.stride, &first, &buffer);
        const std::vector<device_call> recorded = double_.calls_of(device_method::lock_vertex_buffer);
        if (!c.ok) {
            EXPECT_EQ(memory, nullptr) << c.name;
            // A refused request may still move the cursor, but it must not reach the device as a
            // lock.
            EXPECT_EQ(recorded.size(), locks) << c.name << ": the buffer is not touched";
            continue;
        }
        ASSERT_NE(memory, nullptr) << c.name;
        current_gpu->unlock_dynamic_vertex_buffer();
        EXPECT_EQ(first, c.first_vertex) << c.name;
        // The count goes up only here, for locks that succeeded, so it also serves as the expected
        // number of unlocks.
        ASSERT_EQ(recorded.size(), ++locks) << c.name;
        const device_call& lock = recorded.back();
        EXPECT_EQ(lock.args[0], reinterpret_cast<uintptr_t>(buffer)) << c.name;
        EXPECT_EQ(lock.args[1], c.offset) << c.name;
        EXPECT_EQ(lock.args[2], c.size) << c.name;
        EXPECT_EQ(lock.args[4], c.flags) << c.name;
    }
    EXPECT_EQ(double_.count(device_method::unlock_vertex_buffer), locks);

    // A failed lock hands out nothing and leaves the cursor where it was.
    double_.script.device.results[device_method::lock_vertex_buffer] = {D3DERR_INVALIDCALL};
    uint32_t first = 99;
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The cursor is raised to 140 for the stride of 20, and the lock at that offset fails. Since
    // the batch is not counted, the second try must ask for the same 140 again and return vertex
    // 140 / 20 = 7.
    EXPECT_EQ(current_gpu->lock_dynamic_vertex_buffer(2, 20, &first, &buffer), nullptr);
    EXPECT_EQ(first, 99u);
    ASSERT_NE(current_gpu->lock_dynamic_vertex_buffer(2, 20, &first, &buffer), nullptr);
    current_gpu->unlock_dynamic_vertex_buffer();
    // The refused request had raised the cursor from 120 to 128; a stride
    // of 20 raises it to 140.
    EXPECT_EQ(first, 7u);
    const std::vector<device_call> recorded = double_.calls_of(device_method::lock_vertex_buffer);
    ASSERT_EQ(recorded.size(), locks + 2);
    EXPECT_EQ(recorded[locks].args[1], 140u);
    EXPECT_EQ(recorded[locks + 1].args[1], 140u);
}

// Counts draws and locks for a mixed frame and checks what is unbound before the scene ends. A run
// is cut by a change of technique or by a full buffer, and by nothing else.
TEST_F(device_double_tests, a_frame_draws_once_per_run_and_full_buffer_and_unbinds_before_ending)
{
    ASSERT_TRUE(start("max_batched_quad_count=10\n"));  // 1280 bytes: 16 screen boxes or 32 lines per batch
    IDirect3DTexture9* texture = nullptr;
    ASSERT_TRUE(current_gpu->create_texture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture));
    ASSERT_TRUE(shell->begin_frame(0, 0));
    direct3d_double& double_ = d3d();
    double_.device_calls.clear();
    std::vector<box_primitive> boxes;
    for (int i = 0; i < 48; ++i)
        boxes.push_back({float(i), 0, 0, float(i + 1), 10, 0, 0x00FF0000});
    // 48 boxes at 16 per batch. The third batch fills the buffer exactly, so the line that follows
    // has to renew it.
    shell->draw_primitives(48, boxes.data(), primitive_kind_box, true);      // three full batches
    const line_primitive line = {0, 60, 0, 160, 60, 0, 0xFF00FF00, 0xFF00FF00};
    shell->draw_primitives(1, &line, primitive_kind_line, true);             // another technique
    shell->draw_primitives(3, boxes.data(), primitive_kind_box, true);       // and back
    // Binds something to stage 0 after the last primitives, so that end_frame() has a texture to
    // let go.
    current_gpu->set_texture(texture);
    shell->end_frame();

    const std::vector<device_call>& calls = double_.device_calls;
    // The size serves as "not found"; the assertion after the loop fails if the scene was never
    // ended.
    size_t end = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].method == device_method::end_scene)
            end = i;
    ASSERT_LT(end, calls.size());
    size_t draws = 0, last_draw = 0;
    std::vector<uintptr_t> lock_flags;
    for (size_t i = 0; i < end; ++i) {
        if (calls[i].method == device_method::draw_primitive ||
            calls[i].method == device_method::draw_indexed_primitive) {
            ++draws;
            last_draw = i;
        }
        if (calls[i].method == device_method::lock_vertex_buffer)
            lock_flags.push_back(calls[i].args[4]);
    }
    EXPECT_EQ(draws, 5u) << "3 chunks of boxes, 1 line run, 1 box run";
    // One lock per draw. The line takes 40 of the 1280 bytes in its renewed buffer, and three
    // boxes of 80 bytes fit behind it, so the last lock may append without a discard.
    EXPECT_EQ(lock_flags, (std::vector<uintptr_t>{D3DLOCK_NOOVERWRITE, D3DLOCK_DISCARD, D3DLOCK_DISCARD,
                                                  D3DLOCK_DISCARD, D3DLOCK_NOOVERWRITE}))
        << "a full buffer is renewed, the last boxes fit after the line";

    // Stream 0, the indices and stage 0 are let go between the last draw
    // and the end of the scene.
    bool stream = false, indices = false, stage = false;
    // Starts after the last draw: unbinding earlier in the frame, between runs, would not show
    // that the frame ends with nothing bound.
    for (size_t i = last_draw + 1; i < end; ++i) {
        const device_call& call = calls[i];
        if (call.method == device_method::set_stream_source && call.args[0] == 0 && call.args[1] == 0)
            stream = true;
        if (call.method == device_method::set_indices && call.args[0] == 0)
            indices = true;
        if (call.method == device_method::set_texture && call.args[0] == 0 && call.args[1] == 0)
            stage = true;
    }
    EXPECT_TRUE(stream);
    EXPECT_TRUE(indices);
    EXPECT_TRUE(stage);
    texture->Release();
}

// 100000000 quads at 128 bytes each come to 12.8 billion bytes, more than a 32-bit length can
// hold. The setting has to be cut down before it is multiplied into a buffer size.
TEST_F(device_double_tests, a_huge_batch_setting_gets_a_buffer_that_can_be_made)
{
    ASSERT_TRUE(start("max_batched_quad_count=100000000\n"));
    ASSERT_TRUE(shell->begin_frame(0, 0));
    const box_primitive box = {0, 0, 0, 160, 120, 0, 0x00FFFFFF};
    shell->draw_primitives(1, &box, primitive_kind_box, true);
    shell->end_frame();
    std::vector<device_call> dynamic;
    // Picks out the dynamic buffer by its usage argument, as static vertex buffers may be created
    // through the same call.
    for (const device_call& call : d3d().calls_of(device_method::create_vertex_buffer))
        if (call.args[1] & D3DUSAGE_DYNAMIC)
            dynamic.push_back(call);
    ASSERT_EQ(dynamic.size(), 1u);
    // 16384 quads of four vertices are 65536 vertices, exactly as many as 16-bit indexes can tell
    // apart.
    EXPECT_EQ(dynamic[0].args[0], 16384u * 128u) << "the largest batch the quad index buffer can draw";
    EXPECT_EQ(dynamic[0].result, D3D_OK);
    EXPECT_EQ(d3d().count(device_method::draw_indexed_primitive), 1u);
}

// Needs no fixture: the function only fills structures, so no device is made and the window handle
// can be an invented value.
TEST(present_parameters, vertical_sync_and_the_back_buffer_follow_the_arguments)
{
    settings = settings_block();
    device_creation_settings creation = {reinterpret_cast<HWND>(uintptr_t(0x1234)), 1, vertex_processing_hardware};
    device_settings chosen = {};
    chosen.display_mode = {800, 600, 0, D3DFMT_X8R8G8B8};
    chosen.back_buffer_format = D3DFMT_X8R8G8B8;
    chosen.depth_stencil_format = D3DFMT_D16;
    // Deliberately different from the 800 x 600 display mode, so the width in the result tells
    // which of the two was used: the back buffer's in a window, the display mode's in full screen.
    chosen.back_buffer_width = 320;
    chosen.back_buffer_height = 200;
    chosen.dialog_box_mode = 1;
    struct interval_case {
        bool windowed, vertical_sync, force_immediate;
        UINT interval;
    };
    // Forcing immediate presentation matters in full screen only. With vertical sync and force
    // both set, the window still gets ONE and full screen gets IMMEDIATE.
    const interval_case cases[] = {
        {true, false, false, D3DPRESENT_INTERVAL_IMMEDIATE},
        {true, true, false, D3DPRESENT_INTERVAL_ONE},
        {true, true, true, D3DPRESENT_INTERVAL_ONE},
        {false, true, true, D3DPRESENT_INTERVAL_IMMEDIATE},
        {false, true, false, D3DPRESENT_INTERVAL_ONE},
        {false, false, false, D3DPRESENT_INTERVAL_IMMEDIATE},
    };
    for (const interval_case& c : cases) {
        // The settings say the opposite: only the arguments count.
        settings.vertical_sync = c.vertical_sync ? 0 : 1;
        settings.fullscreen_force_non_vertical_sync = c.force_immediate ? 0 : 1;
        chosen.windowed = c.windowed ? 1 : 0;
        D3DDEVICE_CREATION_PARAMETERS made = {};
        D3DPRESENT_PARAMETERS present = {};
        fill_present_parameters(3, &creation, &chosen, c.vertical_sync, c.force_immediate, &made, &present);
        EXPECT_EQ(present.PresentationInterval, c.interval) << c.windowed << c.vertical_sync << c.force_immediate;
        EXPECT_EQ(present.BackBufferWidth, c.windowed ? 320u : 800u);
        // The dialog box mode set above adds the lockable flag, 1, to the depth-stencil discard
        // flag, 2, but only in full screen, which makes 3.
        EXPECT_EQ(present.Flags, DWORD(c.windowed ? 2 : 3)) << "a lockable back buffer for full-screen dialog boxes";
        EXPECT_EQ(present.hDeviceWindow, creation.focus_window);
        // The ordinal is passed through as given; no adapter is looked up for it.
        EXPECT_EQ(made.AdapterOrdinal, 3u);
        EXPECT_EQ(made.BehaviorFlags, DWORD(D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING));
    }
}

}  // namespace
