// The model-drawing benchmark under Wine, run by hand; it prints a table.
//
// 100 skinned models of 1,000 vertices (a strip over three bones, two
// influences a vertex, bent by an animation) submitted to the object
// technique every frame, with the adapter's caps rewritten by the Direct3D
// double into each skinning form; the baseline draws the same strip
// pre-bent as a rigid mesh. For each: frames a second with real drawing,
// draw calls a frame from the double's log, and the module's CPU time per
// model with draws, clears and presents kept from the rasteriser.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "include/shell.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "model/model.h"
#include "platform/d3dx_math.h"
#include "platform/win32_seams.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "tests/bench/frame_bench_support.h"
#include "tests/bench/object_bench_files.h"
#include "tests/win/bone_poses.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/skinning_cards.h"
#include "tests/win/test_window.h"
#include "tests/win/top_down_view.h"
#include "tools/animation_fixtures.h"
#include "tools/mesh_fixtures.h"

namespace {

using frame_bench::pump_messages;
using frame_bench::stopwatch;

// Measures one scene of 100 models along several skinning paths. main writes the mesh, material
// and animation files once, then calls run for each row of its table; run starts the shell under
// that row's caps, draws the scene and shuts the shell down again. The measurements in run depend
// on their order: draw calls are counted while the double logs, frame rate is timed with the log
// off and real drawing, and CPU time comes last, with drawing elided.
constexpr int model_count = 100;
constexpr uint32_t joints = 500;  // two vertices each: 1,000 vertices

struct weighted {
    uint32_t bone;
    float weight;
};

// Joint i of the strip: its x and its two bone weights, sliding from bone
// 0 to bone 2 along the strip.
void joint_weights(uint32_t i, weighted out[2])
{
    // t goes from 0 to 2 along the strip. Joint 125 has t = 0.501, so bone 0 weighs 0.499 and bone
    // 1 0.501. At the last joint t is 2, and holding low at 1 gives bone 1 weight 0 and bone 2
    // weight 1, never a fourth bone.
    const float t = float(i) / float(joints - 1) * 2.0f;
    const uint32_t low = t < 1.0f ? 0 : 1;
    const float f = t - float(low);
    out[0] = {low, 1.0f - f};
    out[1] = {low + 1, f};
}

// Turns of 0, 0.5 and 1 radian about y. Both the animation file and the pre-bent mesh are made
// from these, so changing them here keeps the baseline in the same shape as the skinned strip.
std::vector<D3DXMATRIX> bone_poses()
{
    std::vector<D3DXMATRIX> poses(3);
    D3DXMatrixIdentity(&poses[0]);
    D3DXMatrixRotationY(&poses[1], 0.5f);
    D3DXMatrixRotationY(&poses[2], 1.0f);
    return poses;
}

mesh_fixture strip_fixture(bool skinned)
{
    const std::vector<D3DXMATRIX> poses = bone_poses();
    mesh_fixture f;
    if (skinned) {
        f.has_skeleton = true;
        for (int b = 0; b < 3; ++b) {
            mesh_fixture_bone bone;
            bone.name = "Bone" + std::to_string(b);
            f.bones.push_back(bone);
        }
    }
    for (uint32_t i = 0; i < joints; ++i) {
        const float x = -20.0f + 40.0f * float(i) / float(joints - 1);
        weighted w[2];
        joint_weights(i, w);
        // Joint i owns vertices 2i (z = -2) and 2i + 1 (z = 2); the index loop below relies on
        // this order.
        for (float z : {-2.0f, 2.0f}) {
            const uint32_t index = uint32_t(f.vertices.size());
            D3DXVECTOR3 p(x, 0, z);
            if (!skinned) {
                D3DXVECTOR3 sum(0, 0, 0), moved;
                // Linear blend skinning done ahead of time: the point is moved by each of its two
                // bones and the results are summed by weight. The weights add up to 1, so no
                // division is needed.
                for (const weighted& e : w) {
                    D3DXVec3TransformCoord(&moved, &p, &poses[e.bone]);
                    sum += moved * e.weight;
                }
                p = sum;
            }
            f.vertices.push_back({p.x, p.y, p.z, float(i) / float(joints - 1), z > 0 ? 1.0f : 0.0f});
            if (skinned)
                for (const weighted& e : w) {
                    // Zero weights are stored too, so the end joints also have two influences per
                    // vertex.
                    f.bones[e.bone].influence_vertices.push_back(index);
                    f.bones[e.bone].influence_weights.push_back(e.weight);
                }
        }
    }
    // Stops one joint early because each quad needs the next joint: 499 quads, 998 triangles. The
    // first quad gives 0, 2, 3 and 0, 3, 1, both wound the same way.
    for (uint32_t i = 0; i + 1 < joints; ++i) {
        const uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
        f.indices.insert(f.indices.end(), {a, c, d, a, d, b});
    }
    return f;
}


// card edits the double's script before the device is used; rigid selects the pre-bent mesh and
// leaves the animation out.
struct path_row {
    const char* name;
    std::function<void(direct3d_script&)> card;
    bool rigid;
};

// The zeros are what the table shows for a row whose device could not be started.
struct result {
    double fps = 0;
    double draws_per_frame = 0;
    double cpu_ns_per_model = 0;
};

result run(const path_row& row, test_window& window, int frames)
{
    result out;
    // Must be set before initialize, so that the shell starts on the rewritten caps. The lambda
    // refers to row, which has to outlive the hook.
    prepare_direct3d_double = [&row](direct3d_double& d3d) { row.card(d3d.script); };
    settings = settings_block();
    shell_t* shell = CreateVistalShell();
    if (!shell->initialize(window.handle(), frame_bench::width, frame_bench::height, false)) {
        std::printf("%s: no device\n", row.name);
        return out;
    }
    std::vector<model_t> models(model_count);
    for (int i = 0; i < model_count; ++i) {
        model_t& m = models[size_t(i)];
        m.mesh = find_or_create_media(mesh_media_type, row.rigid ? "m/bent.msh" : "m/strip.msh", 0);
        m.material = find_or_create_media(material_media_type, "m/skin.mat", 0);
        // A grid of 10 by 10: model 37 is in column 7, row 3, at (150, -65).
        m.position[0] = -270.0f + 60.0f * float(i % 10);
        m.position[1] = -200.0f + 45.0f * float(i / 10);
        if (!row.rigid) {
            m.animation_set = find_or_create_media(animation_set_media_type, "m/strip.ani", 0);
            m.animation = 0;
            m.start_time = 1e-6f;
        }
    }
    direct3d_double& d3d = *direct3d_double::latest();
    auto frame = [&] {
        pump_messages();
        // A refused frame submits nothing and skips end_frame, which belongs only to a frame that
        // began.
        if (!shell->begin_frame(0, 0))
            return;
        look_from_above(float(frame_bench::width), float(frame_bench::height));
        for (model_t& m : models)
            submit_to_render_technique(object_technique, &m, 0);
        shell->end_frame();
    };
    // Draw calls of one frame, from the log.
    for (int i = 0; i < 5; ++i)
        frame();
    // The log also holds the warm-up frames, so one frame's draws are the difference between two
    // counts.
    const size_t before = d3d.count(device_method::draw_indexed_primitive);
    frame();
    out.draws_per_frame = double(d3d.count(device_method::draw_indexed_primitive) - before);
    // Logging would cost time and memory in every timed frame. It stays off for the rest of the
    // row, so the draw count has to be taken before this.
    d3d.script.device.record_calls = false;
    d3d.device_calls.clear();
    stopwatch clock;
    // Unmeasured frames let the changed setup settle before the clock is read.
    for (int i = 0; i < 10; ++i)
        frame();
    int64_t start = clock.now();
    for (int i = 0; i < frames; ++i)
        frame();
    out.fps = double(frames) / clock.seconds(clock.now() - start);
    // The module's own cost: nothing reaches the rasteriser.
    d3d.script.device.elide_draws = true;
    d3d.script.device.elide_clears_and_presents = true;
    for (int i = 0; i < 10; ++i)
        frame();
    start = clock.now();
    for (int i = 0; i < frames * 4; ++i)
        frame();
    // The cost of the whole frame is shared among the models. With 100 frames asked for, 400 are
    // timed: 80 ms in total would be 80,000,000 / 400 / 100 = 2,000 ns per model.
    out.cpu_ns_per_model = clock.ns(clock.now() - start) / double(frames * 4) / model_count;
    shell->shutdown();
    prepare_direct3d_double = nullptr;
    return out;
}

}  // namespace

int main()
{
    host_root root;
    if (!root.ready()) {
        std::printf("engine.dll not found\n");
        return 1;
    }
    // Installed before the first run, since the shell has to find the double when it initialises.
    win32.get_proc_address = get_proc_address_through_double;
    root.folder.write("config.ini", object_bench::config_text());
    object_bench::write_skin_material(root.folder);
    root.folder.write("m/strip.msh", build_mesh_file(strip_fixture(true)));
    root.folder.write("m/bent.msh", build_mesh_file(strip_fixture(false)));
    root.folder.write("m/strip.ani", build_animation_file(held_pose_animation(bone_poses())));
    test_window window(frame_bench::width, frame_bench::height);
    const int frames = frame_bench::setting("OBJECT_BENCH_FRAMES", 100);
    // The first two rows leave the caps alone, so they compare the rigid baseline with the
    // skinning path chosen for the real adapter.
    const path_row rows[] = {
        {"rigid, pre-bent (baseline)", [](direct3d_script&) {}, true},
        {"shader (real caps)", [](direct3d_script&) {}, false},
        {"indexed (index 11)", indexed_card, false},
        {"blended (4 matrices)", blending_card, false},
        {"blended, mixed (2 matrices)", [](direct3d_script& s) { profile_mixed_vertex_processing(s); }, false},
        {"indexed (1 matrix, palette 256)", one_matrix_card, false},
    };
    std::printf("%d models of %u vertices, %d frames\n", model_count, joints * 2, frames);
    std::printf("%-34s %10s %14s %16s\n", "path", "FPS", "draws/frame", "CPU ns/model");
    for (const path_row& row : rows) {
        const result r = run(row, window, frames);
        std::printf("%-34s %10.1f %14.0f %16.0f\n", row.name, r.fps, r.draws_per_frame, r.cpu_ns_per_model);
    }
    return 0;
}
