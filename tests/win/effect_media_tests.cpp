// Effect files through the host library, the media table and a real device
// (behind the Direct3D double): parts in file order behind their 20 slots,
// static rings and domes uploaded into the pool the vertex processing
// asks for, names resolved on the main thread, the loader off, on and
// creating buffers itself, refused files and failed buffers without
// interface, expiry and reload.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "effect/effect.h"
#include "effect/effect_instance.h"
#include "effect/effect_media.h"
#include "media/loader.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "model/model_media_access.h"
#include "shell/shell_object.h"
#include "tests/support/model_test_media.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tools/effect_fixtures.h"

namespace {

// One ring with unit dimensions and a single size key at time 0. With one key the size cannot
// change over time, so the ring counts as static and its size can be baked into the vertices. The
// key's components 2, 3 and 4 differ, so a baked coordinate shows which of them it was multiplied
// by.
effect_fixture static_ring_fixture()
{
    effect_fixture e;
    effect_fixture_part ring;
    ring.type = 4;
    ring.width = 1;
    ring.height = 1;
    ring.depth = 1;
    ring.segments = 6;
    ring.texture_name = "band.spr";
    ring.size = {{0, {2, 3, 4}}};
    e.parts.push_back(ring);
    return e;
}

// The description starts zeroed, and zero is D3DPOOL_DEFAULT. If GetDesc fails, the result
// therefore matches neither pool that expected_pool can return, and the comparison fails instead
// of passing by chance.
D3DPOOL pool_of(IDirect3DVertexBuffer9* buffer)
{
    D3DVERTEXBUFFER_DESC description = {};
    buffer->GetDesc(&description);
    return description.Pool;
}

D3DPOOL pool_of(IDirect3DIndexBuffer9* buffer)
{
    D3DINDEXBUFFER_DESC description = {};
    buffer->GetDesc(&description);
    return description.Pool;
}

// Works for vertex and index buffers alike, because their Lock and Unlock take the same arguments.
// Offset and size 0 lock the whole buffer, so size must not exceed what the buffer holds. If the
// lock fails the bytes stay zero, which the callers' comparisons then show as a mismatch.
template <typename buffer>
std::vector<uint8_t> contents_of(buffer* b, size_t size)
{
    std::vector<uint8_t> bytes(size);
    void* p = nullptr;
    if (SUCCEEDED(b->Lock(0, 0, &p, D3DLOCK_READONLY)) && p) {
        std::memcpy(bytes.data(), p, size);
        b->Unlock();
    }
    return bytes;
}

// SetUp writes the two effect files and installs the hooks but creates no device. A test calls
// start with its own config lines, and may do so several times. Before that it can write more
// files or set script, both of which take effect when start runs.
class effect_media : public ::testing::Test {
protected:
    void SetUp() override
    {
        // settings is a global, so values read from one test's config would otherwise still be
        // there in the next.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        win32.get_proc_address = get_proc_address_through_double;
        // The lambda looks at script when the double is prepared, not here, so a test can set
        // script after SetUp as long as it does so before start. An empty script leaves the double
        // with its default behaviour.
        prepare_direct3d_double = [this](direct3d_double& d3d) {
            if (script)
                script(d3d.script);
        };
        folder.write("fx.e3d", build_effect_file(sample_effect_fixture()));
        folder.write("ring.e3d", build_effect_file(static_ring_fixture()));
    }
    void TearDown() override
    {
        // The shell goes down while the window, the folder and the double's hook still exist. The
        // hook is cleared afterwards because its lambda holds this fixture's address, which is
        // about to become invalid.
        the_shell.shutdown();
        prepare_direct3d_double = nullptr;
    }

    // Shuts down whatever an earlier start left running, then initializes again from a new
    // config.ini. The config text is spliced in front of two fixed lines, so each of its settings
    // must end in a newline. A failed ASSERT in here returns from start, not from the test that
    // called it.
    void start(const std::string& config)
    {
        the_shell.shutdown();
        folder.write("config.ini", "[Client]\n" + config + "enable_32bits_color=1\nuse_compressed_texture_format=0\n");
        // This flag is global too and may still be set from an earlier start, whose device was a
        // different one.
        texture_formats_chosen = false;
        ASSERT_TRUE(CreateVistalShell()->initialize(window.handle(), 64, 64, false));
        ASSERT_NE(effect_media_type, 0u);
        // The tests below look at results, pools and release counts and do not read recorded
        // calls, so recording stops once the device exists.
        if (direct3d_double* d3d = direct3d_double::latest())
            d3d->script.device.record_calls = false;
    }

    // The downcast is unchecked: the handle must be one of an effect, not of a sprite or mesh
    // named by it.
    effect_media_t* media_of(media_handle handle) { return static_cast<effect_media_t*>(media_table[handle].media); }

    // Polls from the main thread, up to 2000 times with 5 ms between, so a load has about ten
    // seconds before the test fails. A true result from acquire_media means that loading has
    // ended, not that it succeeded: a refused file also ends it, with a null interface. Callers
    // must therefore check the returned pointer.
    effect_t* acquire_eventually(const char* name)
    {
        const media_handle handle = find_or_create_media(effect_media_type, name, 0);
        void* out = nullptr;
        for (int attempt = 0; attempt < 2000; ++attempt) {
            if (acquire_media(handle, false, &out))
                return static_cast<effect_t*>(out);
            Sleep(5);
        }
        ADD_FAILURE() << "the effect never finished loading";
        return nullptr;
    }

    // Mode 0 is software vertex processing, where vertices are read by the processor and belong in
    // system memory. Any other mode expects managed buffers.
    D3DPOOL expected_pool() const
    {
        return current_gpu->get_creation_settings()->vertex_processing_mode == 0 ? D3DPOOL_SYSTEMMEM
                                                                                 : D3DPOOL_MANAGED;
    }

    // The sample: flat quad, upright quad, dome, animated ring, billboard,
    // mesh part, part of no kind.
    void expect_sample(effect_t* effect, const char* what)
    {
        ASSERT_NE(effect, nullptr) << what;
        // Building the fixture a second time gives the expected values from the same source as the
        // file that SetUp wrote, so a change to the sample does not need to be repeated here.
        const effect_fixture fixture = sample_effect_fixture();
        EXPECT_EQ(effect->get_length(), float(fixture.length)) << what;
        EXPECT_EQ(effect->get_parameter(), fixture.spin) << what;
        ASSERT_EQ(effect->get_part_count(), 7u) << what;
        // Parts are numbered 0 to 6, so 7 is the first index past the end and must give null
        // rather than read beyond the array.
        EXPECT_EQ(effect->get_part(7), nullptr) << what;
        const uint32_t kinds[7] = {flat_quad, upright_quad, dome, ring_band, billboard, animated_mesh, no_part_kind};
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(effect->get_part(i)->get_kind(), kinds[i]) << what << ", part " << i;

        effect_part_t* d = effect->get_part(2);
        ASSERT_NE(d->get_vertex_buffer(), nullptr) << what;
        ASSERT_NE(d->get_index_buffer(), nullptr) << what;
        // The dome has 3 rings of 8 vertices and one more, 25 in all. The 40 triangles fit 8
        // around the single vertex and 16 in each of the two bands between rings.
        EXPECT_EQ(d->get_vertex_count(), 3u * 8 + 1) << what;
        EXPECT_EQ(d->get_triangle_count(), 5u * 8) << what;
        EXPECT_EQ(pool_of(d->get_vertex_buffer()), expected_pool()) << what;
        EXPECT_EQ(pool_of(d->get_index_buffer()), expected_pool()) << what;
        // The uploaded vertices are the ones the geometry builder makes.
        std::vector<effect_vertex> vertices;
        std::vector<uint16_t> indices;
        ASSERT_TRUE(build_dome_geometry(fixture.parts[2].width, 3, 8, &vertices, &indices));
        // Within rounding: the loader thread keeps the x87 unit at the
        // precision it started with, while the device's thread runs in
        // single precision.
        const std::vector<uint8_t> uploaded = contents_of(d->get_vertex_buffer(), vertices.size() * 20);
        for (size_t i = 0; i < vertices.size() * 5; ++i) {
            float got;
            std::memcpy(&got, uploaded.data() + 4 * i, 4);
            // Indexing from the first x runs on through the following members and vertices, 125
            // floats for the sample. This relies on effect_vertex having no padding; a new member
            // would require the 5 here and the 20 above to change.
            ASSERT_NEAR(got, (&vertices[0].x)[i], 1e-5f) << what << ", float " << i;
        }
        // Indices are 16-bit integers and involve no rounding, so unlike the vertices they must
        // match byte for byte.
        const std::vector<uint8_t> uploaded_indices = contents_of(d->get_index_buffer(), indices.size() * 2);
        EXPECT_EQ(std::memcmp(uploaded_indices.data(), indices.data(), uploaded_indices.size()), 0) << what;

        effect_part_t* ring = effect->get_part(3);
        EXPECT_FALSE(ring->is_static_ring()) << what;
        EXPECT_EQ(ring->get_segment_count(), 4u);
        // get_ring_vertices returns an untyped pointer whose meaning depends on is_static_ring: a
        // vertex array in memory when false, as here, and a Direct3D vertex buffer when true.
        // Check the flag before casting.
        auto* in_memory = static_cast<const effect_vertex*>(ring->get_ring_vertices());
        ASSERT_NE(in_memory, nullptr) << "an animated ring keeps its vertices in memory";
        EXPECT_FLOAT_EQ(in_memory[0].x, 1) << "top radius 1 at angle 0";

        for (uint32_t i = 0; i < 7; ++i) {
            const media_handle texture = effect->get_part(i)->get_texture();
            EXPECT_NE(texture, 0u) << what << ", part " << i;
            EXPECT_EQ(get_media_type(texture), sprite_media_type) << what;
            // Resolving a name creates an entry in the media table and gives the part its handle.
            // The sprite itself stays idle until something acquires it.
            EXPECT_EQ(media_table[texture].media->state, task_state_idle) << "sprites are named, not loaded";
        }
        EXPECT_EQ(effect->get_part(0)->get_texture(), find_media(sprite_media_type, "flat.spr"));
        EXPECT_EQ(effect->get_part(1)->get_texture(), find_media(sprite_media_type, std::string(64, 'u').c_str()))
            << "a name without zero is cut at its field";
        EXPECT_EQ(effect->get_part(5)->get_mesh(), find_media(mesh_media_type, "part.msh"));
        EXPECT_EQ(effect->get_part(5)->get_animation_set(), find_media(animation_set_media_type, "part.ani"));
        EXPECT_NE(effect->get_part(5)->get_mesh(), 0u);
        EXPECT_EQ(effect->get_part(0)->get_mesh(), 0u) << "only mesh parts name a mesh";
        // The raw bytes of the file are needed only until the parts and buffers are made, and must
        // be gone once the effect is ready.
        EXPECT_EQ(static_cast<effect_media_t*>(media_table[find_media(effect_media_type, "fx.e3d")].media)->file_data,
                  nullptr);
    }

    // Changes the double's script before the device is created, for tests that need other
    // capabilities.
    std::function<void(direct3d_script&)> script;
    seam_guard guard;
    host_root root;
    // Refers into root, so it has to be declared after it.
    temp_folder& folder = root.folder;
    test_window window{64, 64, false};
};

TEST_F(effect_media, loads_at_once_through_the_loader_and_with_buffers_made_on_the_loader_thread)
{
    // The three ways differ in which thread does the work: the main thread for everything, the
    // loader with buffers left to the device's thread, and the loader including the buffers. The
    // resulting effect must be the same in each case.
    const char* configs[] = {"enable_background_loader=0\n", "enable_background_loader=1\n",
                             "enable_background_loader=1\nenable_multithreaded_d3d=1\n"};
    for (const char* config : configs) {
        start(config);
        expect_sample(acquire_eventually("fx.e3d"), config);
    }
}

TEST_F(effect_media, a_static_ring_is_uploaded_and_its_memory_copy_dropped)
{
    start("enable_background_loader=0\n");
    effect_t* effect = acquire_eventually("ring.e3d");
    ASSERT_NE(effect, nullptr);
    effect_part_t* ring = effect->get_part(0);
    ASSERT_TRUE(ring->is_static_ring());
    // For a static ring the untyped pointer is the vertex buffer, not an array of vertices.
    auto* buffer = static_cast<IDirect3DVertexBuffer9*>(ring->get_ring_vertices());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(pool_of(buffer), expected_pool());
    auto* media = media_of(find_media(effect_media_type, "ring.e3d"));
    EXPECT_TRUE(media->parts[0].data.ring_vertices.empty());
    // Six segments need seven columns, since the seam is doubled, with a top and a bottom vertex
    // in each: 2 x 7 = 14 vertices of 20 bytes, 280 bytes in all.
    const std::vector<uint8_t> bytes = contents_of(buffer, 14 * 20);
    effect_vertex first;
    std::memcpy(&first, bytes.data(), sizeof first);
    EXPECT_FLOAT_EQ(first.x, 2) << "baked at its size: top radius 2";
    EXPECT_FLOAT_EQ(first.y, 2) << "half height 4 x 1 x 0.5";
    D3DXVECTOR3 size;
    // The size is already in the vertices, so the part must report 1 from here on. Reporting 2
    // would apply it a second time and draw the top radius as 4.
    ring->get_size(5000, &size);
    EXPECT_EQ(size.x, 1);
}

TEST_F(effect_media, software_vertex_processing_puts_the_buffers_in_system_memory)
{
    // Must be set before start, because the capabilities are read while the device is being
    // created.
    script = [](direct3d_script& s) {
        // No hardware transform and lighting: the device is created with
        // software vertex processing.
        s.adapters[0].caps.hardware_transform = false;
        // A pure device requires hardware vertex processing, so this capability has to go together
        // with the one above.
        s.adapters[0].caps.pure_device = false;
    };
    start("enable_background_loader=0\n");
    ASSERT_EQ(current_gpu->get_creation_settings()->vertex_processing_mode, 0u);
    effect_t* effect = acquire_eventually("fx.e3d");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(pool_of(effect->get_part(2)->get_vertex_buffer()), D3DPOOL_SYSTEMMEM);
}

TEST_F(effect_media, refused_files_and_failed_buffers_end_ready_without_interface)
{
    std::vector<uint8_t> magic = build_effect_file(sample_effect_fixture());
    // One wrong byte in the file's magic is enough to have it refused.
    magic[0] = 'b';
    folder.write("magic.e3d", magic);
    std::vector<uint8_t> cut = build_effect_file(sample_effect_fixture());
    // Everything is present but the last byte, so a parser that handed out parts as it went would
    // already have named sprites by the time it noticed.
    cut.resize(cut.size() - 1);
    folder.write("cut.e3d", cut);
    effect_fixture empty;
    folder.write("empty.e3d", build_effect_file(empty));
    effect_fixture old = sample_effect_fixture();
    old.long_header = false;
    old.version = 1;
    folder.write("old.e3d", build_effect_file(old));
    start("enable_background_loader=0\n");
    // Taken after start, so that the count leaves out whatever initialization adds. The five names
    // below then account for exactly five new entries.
    const size_t before = media_table.size();
    for (const char* name : {"missing.e3d", "magic.e3d", "cut.e3d", "empty.e3d", "old.e3d"}) {
        const media_handle handle = find_or_create_media(effect_media_type, name, 0);
        // A non-null start value proves that acquire_media wrote the null itself instead of
        // leaving out alone.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_TRUE(acquire_media(handle, false, &out)) << name;
        EXPECT_EQ(out, nullptr) << name;
        EXPECT_EQ(media_table[handle].media->state, task_state_ready) << name;
        EXPECT_EQ(media_of(handle)->file_data, nullptr) << name;
        EXPECT_EQ(media_of(handle)->part_count, 0u) << name;
    }
    EXPECT_EQ(media_table.size(), before + 5) << "no sprite is named by a refused file";

    // The first, second or third buffer of the sample refused by the device.
    for (device_method method : {device_method::create_vertex_buffer, device_method::create_index_buffer}) {
        start("enable_background_loader=0\n");
        // Set after start, so buffers created during initialization are not affected and the
        // failure falls on the effect's own.
        direct3d_double::latest()->script.device.results[method] = {D3DERR_OUTOFVIDEOMEMORY};
        const media_handle handle = find_or_create_media(effect_media_type, "fx.e3d", 0);
        void* out = reinterpret_cast<void*>(1);
        EXPECT_TRUE(acquire_media(handle, false, &out));
        EXPECT_EQ(out, nullptr) << device_method_name(method);
        EXPECT_EQ(media_of(handle)->part_count, 0u);
        // The buffers made before the failure went with the unload.
        direct3d_double* d3d = direct3d_double::latest();
        // The extra reference keeps the double alive through the shutdown, so its record of
        // releases can still be read. The last recorded count must be 0: a leaked buffer would
        // hold a reference to the device and keep it above that.
        d3d->AddRef();
        the_shell.shutdown();
        ASSERT_FALSE(d3d->real_device_releases.empty());
        EXPECT_EQ(d3d->real_device_releases.back(), 0u) << "a buffer outlived its effect";
        d3d->Release();
    }
}

TEST_F(effect_media, a_lost_device_leaves_the_effect_as_it_is)
{
    start("enable_background_loader=0\n");
    effect_t* effect = acquire_eventually("fx.e3d");
    ASSERT_NE(effect, nullptr);
    IDirect3DVertexBuffer9* dome_buffer = effect->get_part(2)->get_vertex_buffer();
    // Nothing may still be loading when the loss is announced, so that the comparison below sees
    // only what the loss itself does.
    wait_for_pending_media();
    notify_media_device_lost();
    void* out = nullptr;
    // A single acquisition has to succeed with the same interface and the same dome buffer.
    // Managed and system memory buffers survive a device reset, so there is no reason to release
    // and reload them.
    ASSERT_TRUE(acquire_media(find_media(effect_media_type, "fx.e3d"), false, &out));
    EXPECT_EQ(out, static_cast<void*>(effect));
    EXPECT_EQ(effect->get_part(2)->get_vertex_buffer(), dome_buffer);
}

TEST_F(effect_media, a_placed_effect_draws_once_its_effect_has_come_through_the_loader)
{
    start("enable_background_loader=1\nenable_multithreaded_d3d=1\n");
    _effect_instance_shell_t* instance = acquire_effect_instance();
    // Sets the handle directly on the instance; the first evaluation is then what requests the
    // load.
    instance->effect = find_or_create_media(effect_media_type, "fx.e3d", 0);
    float t = -1;
    D3DXMATRIX world;
    effect_t* effect = nullptr;
    EXPECT_FALSE(evaluate_effect_instance(instance, &t, &world, &effect)) << "handed to the loader";
    bool drawn = false;
    for (int attempt = 0; attempt < 2000 && !drawn; ++attempt) {
        drawn = evaluate_effect_instance(instance, &t, &world, &effect);
        if (!drawn)
            Sleep(5);
    }
    ASSERT_TRUE(drawn);
    EXPECT_EQ(effect->get_part_count(), 7u);
    EXPECT_EQ(t, 0) << "not started: the first moment";
    frame_clock = 1000;
    // start records the current frame_clock as the start time, so the clock must be set first.
    // With a start at 1000 and progress 0.5 at 2000 the effect lasts 2000, which puts its end at
    // 3000. At 3001 it no longer draws, and progress stays at 1 instead of going beyond it.
    instance->start(false);
    frame_clock = 2000;
    ASSERT_TRUE(evaluate_effect_instance(instance, &t, &world, &effect));
    EXPECT_FLOAT_EQ(instance->get_progress(), 0.5f);
    frame_clock = 3001;
    EXPECT_FALSE(evaluate_effect_instance(instance, &t, &world, &effect)) << "nothing after the end";
    EXPECT_EQ(instance->get_progress(), 1.0f);

    _effect_instance_shell_t* missing = acquire_effect_instance();
    missing->effect = find_or_create_media(effect_media_type, "missing.e3d", 0);
    // An effect that ends up without an interface must not draw, neither while the loader is still
    // busy with it nor afterwards, so the loop keeps asking across both.
    for (int attempt = 0; attempt < 200; ++attempt) {
        EXPECT_FALSE(evaluate_effect_instance(missing, &t, &world, &effect));
        Sleep(1);
    }
    missing->release();
    instance->release();
}

TEST_F(effect_media, expiry_unloads_and_the_next_acquisition_loads_again)
{
    start("enable_background_loader=0\nmedia_guarantee_period=1\n");
    frame_clock = 100;
    effect_t* effect = acquire_eventually("fx.e3d");
    ASSERT_NE(effect, nullptr);
    const media_handle handle = find_media(effect_media_type, "fx.e3d");
    // Kept to show that the sprite's table entry outlives the unloaded effect: the reload must
    // resolve the name to the same handle.
    const media_handle texture = effect->get_part(0)->get_texture();
    frame_clock = 5000;
    // The effect was last acquired at clock 100 and it is now 5000. With a guarantee period of 1
    // that is long enough for it to be unloaded. The table entry and its handle remain; the parts
    // and the interface go.
    expire_media();
    EXPECT_EQ(media_table[handle].media->state, task_state_idle);
    EXPECT_EQ(media_of(handle)->part_count, 0u);
    EXPECT_EQ(media_of(handle)->get_interface(), nullptr);
    media_of(handle)->unload();  // twice is harmless
    effect = acquire_eventually("fx.e3d");
    expect_sample(effect, "reloaded");
    EXPECT_EQ(effect->get_part(0)->get_texture(), texture) << "the same sprite media";

    // The same again with the loader thread creating the buffers, so that the unload and the
    // reload cross threads.
    start("enable_background_loader=1\nenable_multithreaded_d3d=1\nmedia_guarantee_period=1\n");
    frame_clock = 100;
    ASSERT_NE(acquire_eventually("fx.e3d"), nullptr);
    frame_clock = 5000;
    expire_media();
    expect_sample(acquire_eventually("fx.e3d"), "reloaded through the loader");
}

TEST_F(effect_media, mesh_part_bones_map_to_tracks_of_the_first_animation_once_both_load)
{
    model_test_media models;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    models.add_mesh("part.msh", test_skeleton_mesh({test_bone("Root", "", identity, true),
                                                    test_bone("Tail", "Root", identity)},
                                                   {}));
    animation_fixture set;
    // The animation has a track for Tail and none for Root, which gives one bone that maps and one
    // that does not.
    set.records.push_back(animation_fixture_animation("wave", {"Tail"}, 10, 100));
    models.add_animation_set("part.ani", set);
    // The mesh and the animation set are brought in one after the other below, to stop at each
    // stage of the mapping.
    models.unload("part.msh");
    start("enable_background_loader=0\n");
    effect_t* effect = acquire_eventually("fx.e3d");
    ASSERT_NE(effect, nullptr);
    effect_part_t* part = effect->get_part(5);
    auto* media = media_of(find_media(effect_media_type, "fx.e3d"));
    // An arbitrary value that must survive the failed calls: map_bone writes its output only when
    // it returns true.
    int32_t track = 77;
    EXPECT_FALSE(part->map_bone(0, &track)) << "the mesh is still loading";
    EXPECT_TRUE(media->parts[5].bone_map.empty());
    EXPECT_EQ(track, 77);
    models.reload("part.msh");
    models.unload("part.ani");
    EXPECT_FALSE(part->map_bone(1, &track)) << "the animation set is still loading";
    // Once the mesh is loaded the bone count is known, so the map gets one entry for each of its
    // two bones. They hold -2, not looked up yet, until the animation set arrives.
    ASSERT_EQ(media->parts[5].bone_map.size(), 2u);
    EXPECT_EQ(media->parts[5].bone_map[1], -2);
    models.reload("part.ani");
    ASSERT_TRUE(part->map_bone(1, &track));
    EXPECT_EQ(track, 0) << "Tail is the first track of wave";
    // Having no track is a settled answer: the call succeeds and gives -1, unlike the -2 of an
    // entry still waiting.
    ASSERT_TRUE(part->map_bone(0, &track));
    EXPECT_EQ(track, -1) << "wave has no Root";
    models.unload("part.ani");
    ASSERT_TRUE(part->map_bone(1, &track)) << "a mapped bone needs nothing loaded";
    EXPECT_EQ(track, 0);
}

}  // namespace
