#include "host/demo/demo_objects.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "include/effect_instance_shell.h"
#include "include/primitive_records.h"
#include "include/shell.h"
#include "include/space_obj_shell.h"
#include "tools/board_fixtures.h"
#include "tools/effect_fixtures.h"
#include "tools/image_fixtures.h"
#include "tools/material_fixtures.h"
#include "tools/mesh_fixtures.h"
#include "tools/sprite_fixtures.h"

namespace {

const float two_pi = 6.2831853f;
// The module stands a free model this far above its position along the
// scene's z, which the default camera takes for depth: the records ask for
// that much less to put the models just in front of the ground box.
const float model_lift = 4.0f;
const float model_depth = 0.05f - model_lift;

const char* const model_mesh_name = "demo_model.msh";
const char* const model_material_name = "demo_model.mat";
const char* const board_name = "demo_board.ini";
const char* const glow_sprite_name = "demo_fx_glow.spr";
const char* const sparkle_sprite_name = "demo_fx_sparkle.spr";
const char* const effect_names[] = {"demo_fx_quad.e3d", "demo_fx_billboard.e3d", "demo_fx_ring.e3d",
                                    "demo_fx_dome.e3d"};

bool write_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool write_text(const std::string& name, const std::string& text)
{
    return write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// An eight-pointed star lying in the mesh's x-z plane, which the placed
// model turns to face the default camera; its texture maps x and z.
mesh_fixture star_mesh()
{
    mesh_fixture mesh;
    mesh.vertices.push_back({0, 0, 0, 0.5f, 0.5f});
    const uint32_t points = 16;
    for (uint32_t k = 0; k < points; ++k) {
        const float r = k % 2 == 0 ? 1.0f : 0.45f;
        const float a = two_pi * float(k) / float(points);
        const float x = r * std::cos(a), z = r * std::sin(a);
        mesh.vertices.push_back({x, 0, z, 0.5f + 0.5f * x, 0.5f - 0.5f * z});
    }
    for (uint32_t k = 0; k < points; ++k)
        mesh.indices.insert(mesh.indices.end(), {0, 1 + k, 1 + (k + 1) % points});
    return mesh;
}

// Gold and red rings about a pale centre.
std::vector<uint32_t> star_texture()
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float dx = (float(x) - 15.5f) / 16.0f, dy = (float(y) - 15.5f) / 16.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            pixels.push_back(d < 0.3f ? 0xFFFFF0A0u : (int(d * 8.0f) % 2 != 0 ? 0xFFD03020u : 0xFFFFB020u));
        }
    return pixels;
}

// Blue and white squares inside a dark frame.
std::vector<uint32_t> board_texture()
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool frame = x < 2 || y < 2 || x > 29 || y > 29;
            const bool white = ((x / 6) + (y / 6)) % 2 == 0;
            pixels.push_back(frame ? 0xFF101828u : (white ? 0xFFF0F0F0u : 0xFF3060D0u));
        }
    return pixels;
}

// A grey 32 x 32 sprite whose alpha the function gives for (dx, dy) in
// -1..1; the part colours tint it.
template <typename Alpha>
sprite_fixture grey_sprite(Alpha alpha_at)
{
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 256; ++i)
        palette[size_t(3 * i)] = palette[size_t(3 * i + 1)] = palette[size_t(3 * i + 2)] = uint8_t(i);
    return centred_sprite_fixture(32, palette, [&](float dx, float dy) {
        const float a = std::max(0.0f, std::min(1.0f, alpha_at(dx, dy)));
        const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
        return sprite_fixture_texel{uint8_t(255.0f * (1.0f - 0.5f * d)), uint8_t(255.0f * a)};
    });
}

sprite_fixture glow_sprite()
{
    return grey_sprite([](float dx, float dy) { return 1.0f - std::sqrt(dx * dx + dy * dy); });
}

// A four-pointed sparkle: its turning shows.
sprite_fixture sparkle_sprite()
{
    return grey_sprite([](float dx, float dy) {
        const float arm = 1.0f - 3.0f * std::min(std::fabs(dx), std::fabs(dy));
        return std::max(0.0f, arm) * std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
    });
}

effect_fixture one_part_effect(const effect_fixture_part& part, float spin = 0)
{
    effect_fixture e;
    e.length = 2000;
    e.spin = spin;
    e.parts.push_back(part);
    return e;
}

// A flat quad turning once a pass, additive.
effect_fixture quad_effect()
{
    effect_fixture_part p;
    p.type = 1;
    p.width = p.height = 2;
    p.texture_name = sparkle_sprite_name;
    p.blend_mode = 1;
    p.brightness = 64;
    p.colour = {{0, 0xFFFFA040u}};
    p.angle = {{0, 0.0f}, {2000, two_pi}};
    return one_part_effect(p);
}

// A billboard that swells and fades in and out, additive. A billboard
// faces the camera at its size in scene units whatever the instance's
// scale, so its size is the others' on screen under the default camera.
effect_fixture billboard_effect()
{
    effect_fixture_part p;
    p.type = 5;
    p.width = 0.18f;
    p.height = 0.24f;
    p.texture_name = glow_sprite_name;
    p.blend_mode = 1;
    p.brightness = 32;
    p.colour = {{0, 0xFF60C0FFu}, {1000, 0x8060C0FFu}, {2000, 0xFF60C0FFu}};
    p.size = {{0, {0.8f, 0.8f, 1}}, {1000, {1.2f, 1.2f, 1}}, {2000, {0.8f, 0.8f, 1}}};
    return one_part_effect(p);
}

// A flat annulus baked at its one size, the effect spinning: the glow
// runs round the band, brightest half-way, so the turn shows.
effect_fixture ring_effect()
{
    effect_fixture_part p;
    p.type = 4;
    p.width = 0.55f;  // inner circle
    p.height = 1.0f;  // outer circle
    p.depth = 0;
    p.segments = 32;
    p.texture_name = glow_sprite_name;
    p.blend_mode = 1;
    p.brightness = 48;
    p.colour = {{0, 0xFF60FF60u}};
    p.size = {{0, {1, 1, 1}}};
    return one_part_effect(p, 4.0f);
}

// A hemisphere seen from above, alpha-blended.
effect_fixture dome_effect()
{
    effect_fixture_part p;
    p.type = 3;
    p.width = 1;
    p.segments = 5;        // rings
    p.dome_segments = 20;  // segments round
    p.texture_name = glow_sprite_name;
    p.blend_mode = 0;
    p.brightness = 48;
    p.colour = {{0, 0xE0C080FFu}};
    return one_part_effect(p);
}

object_primitive object_record(void* object, float x, float y, float z)
{
    object_primitive record = {};
    record.x = x;
    record.y = y;
    record.z = z;
    record.object = object;
    return record;
}

}  // namespace

bool write_object_files()
{
    CreateDirectoryA("Texture", nullptr);
    material_fixture material;
    material.materials.push_back({{1001, 202}, {{"demo_model.png", {105}}}});
    const effect_fixture effects[] = {quad_effect(), billboard_effect(), ring_effect(), dome_effect()};
    bool written = write_file(model_mesh_name, build_mesh_file(star_mesh())) &&
                   write_file(model_material_name, build_material_file(material)) &&
                   write_file("Texture\\demo_model.png", encode_png(star_texture(), 32, 32, false)) &&
                   write_text(board_name, board_description_text({true, true, "0.12", "demo_board.png"})) &&
                   write_file("demo_board.png", encode_png(board_texture(), 32, 32, false)) &&
                   write_file(glow_sprite_name, build_whole_sprite_file(glow_sprite())) &&
                   write_file(sparkle_sprite_name, build_whole_sprite_file(sparkle_sprite()));
    for (int i = 0; written && i < 4; ++i)
        written = write_file(effect_names[i], build_effect_file(effects[i]));
    return written;
}

object_scene::object_scene(shell_t* shell) : shell_(shell)
{
    model_ = shell->create_space_object(primitive_kind_model, "", 0, 0);
    mover_ = shell->create_space_object(primitive_kind_model, "", 0, 0);
    for (space_obj_shell_t* model : {model_, mover_})
        if (model) {
            model->set_resource(model_mesh_name);
            model->set_material(model_material_name);
        }
    if (!model_ || !mover_)
        std::printf("demo: a placed model was not created\n");
    if (model_)
        model_->set_scale(0.08f, 1.0f, 0.105f);
    if (mover_) {
        mover_->set_scale(0.06f, 1.0f, 0.08f);
        // A snapshot every 40 ms, nine kept; trails drawn at all.
        shell->set_option(shell_option_trails, 1, 0);
        mover_->set_option(space_obj_option_trail_timing, 40, 8);
        mover_->set_option(space_obj_option_trail, 1, 0);
    }
    board_ = shell->create_space_object(primitive_kind_board, board_name, 0, 0);
    if (!board_)
        std::printf("demo: the board was not created\n");

    int missing = 0;
    for (int i = 0; i < effect_count; ++i) {
        effects_[i] = shell->create_effect_instance(effect_names[i]);
        if (!effects_[i]) {
            ++missing;
            continue;
        }
        // The effects' own up axis towards the default camera, one scene
        // unit a quarter of the window's height across whatever the aspect.
        effects_[i]->set_direction(0, 0, -1);
        effects_[i]->set_scale(0.09f, 0.12f, 0.1f);
        effects_[i]->start(true);
    }
    if (missing)
        std::printf("demo: %d of %d effect instances were not created; the scene goes on without them\n", missing,
                    effect_count);
}

object_scene::~object_scene()
{
    for (effect_instance_shell_t* effect : effects_)
        if (effect)
            effect->release();
    for (space_obj_shell_t* object : {model_, mover_, board_})
        if (object)
            object->release();
}

void object_scene::draw(int frame, int frame_count)
{
    // In front of the ground box (nearer the eye at lower z): the resting
    // star at the bottom right, turning slowly; the mover crossing the
    // box's upper band, turning as it goes, its trail behind it.
    std::vector<object_primitive> models;
    if (model_) {
        model_->set_rotation(0.05f * float(frame), 0, 0);
        models.push_back(object_record(model_, 0.83f, -0.83f, model_depth));
    }
    if (mover_) {
        const float f = frame_count > 1 ? float(frame) / float(frame_count - 1) : 0.0f;
        mover_->set_rotation(0.3f * float(frame), 0, 0);
        models.push_back(object_record(mover_, -0.5f + 0.95f * f, -0.22f, model_depth));
    }
    if (!models.empty())
        shell_->draw_primitives(int32_t(models.size()), models.data(), primitive_kind_model, false);

    if (board_) {
        object_primitive board = object_record(board_, -0.81f, -0.75f, 0.05f);
        shell_->draw_primitives(1, &board, primitive_kind_board, false);
    }

    // A row along the box's lower band: quad, billboard, ring, dome.
    std::vector<object_primitive> effects;
    for (int i = 0; i < effect_count; ++i)
        if (effects_[i])
            effects.push_back(object_record(effects_[i], -0.375f + 0.25f * float(i), -0.52f, 0.15f));
    if (!effects.empty())
        shell_->draw_primitives(int32_t(effects.size()), effects.data(), primitive_kind_effect, false);
}
