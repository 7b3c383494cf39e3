#include "tests/bench/frame_bench_workloads.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "include/primitive_records.h"
#include "tests/support/temp_folder.h"
#include "tools/sprite_fixtures.h"

namespace {

// A fixed pseudo-random sequence, so every run and both clients draw the
// same scene.
class sequence {
public:
    uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    float uniform(float limit) { return limit * static_cast<float>(next() & 0xFFFF) / 65536.0f; }

private:
    uint32_t state_ = 20240611u;
};

struct screen_vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
static_assert(sizeof(screen_vertex) == 20, "XYZRHW | DIFFUSE");

template <typename record>
void append_record(std::vector<uint8_t>& bytes, const record& value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Boxes of 16 x 12 pixels over the window, at the first four transparency
// levels, so they blend as a host's panels do.
void build_boxes(int32_t count, int width, int height, temp_folder&, workload_data& out)
{
    sequence random;
    out = {};
    out.count = count;
    for (int32_t i = 0; i < count; ++i) {
        const float x = random.uniform(float(width - 16));
        const float y = random.uniform(float(height - 12));
        const uint32_t rgb = random.next() & 0xFFFFFF;
        const uint32_t level = static_cast<uint32_t>(i & 3);
        append_record(out.records, box_primitive{x, y, 0, x + 16, y + 12, 0, (level << 24) | rgb});
        const D3DCOLOR colour = (((255u - 8u * level) & 0xFFu) << 24) | rgb;
        out.items.push_back({x, y, x + 16, y + 12, colour, colour, 0, 0, 0});
    }
}

// Segments of 24 pixels in every direction, shading from one colour to
// another.
void build_lines(int32_t count, int width, int height, temp_folder&, workload_data& out)
{
    sequence random;
    out = {};
    out.count = count;
    for (int32_t i = 0; i < count; ++i) {
        const float x = 24 + random.uniform(float(width - 48));
        const float y = 24 + random.uniform(float(height - 48));
        const float angle = random.uniform(6.2831853f);
        const float x1 = x + 24 * std::cos(angle);
        const float y1 = y + 24 * std::sin(angle);
        const D3DCOLOR colour0 = 0xFF000000u | (random.next() & 0xFFFFFF);
        const D3DCOLOR colour1 = 0xFF000000u | (random.next() & 0xFFFFFF);
        append_record(out.records, line_primitive{x, y, 0, x1, y1, 0, colour0, colour1});
        out.items.push_back({x, y, x1, y1, colour0, colour1, 0, 0, 0});
    }
}

// A sprite of 16 frames of 16 x 16 on a canvas of the same size, each with
// its own colours and stretches of full, part and no alpha.
constexpr int picture_side = 16;
constexpr int picture_frames = 16;
constexpr const char* picture_file = "bench_pictures.spr";

sprite_fixture bench_sprite()
{
    sprite_fixture sprite = sample_sprite_fixture();
    sprite.canvas[0] = sprite.canvas[1] = picture_side;
    sprite.anchor[0] = sprite.anchor[1] = 0;
    sprite.frames.clear();
    for (int k = 0; k < picture_frames; ++k)
        sprite.frames.push_back(patterned_sprite_frame(picture_side, picture_side, 0, 0, uint32_t(k)));
    return sprite;
}

// Pictures of the sprite file by the frame offset (0), untinted, picture i
// showing frame i mod frames; the records keep the handle the module writes
// back, as a host's do from frame to frame. The ideal client gets one
// texture a frame from the pixels the module decodes (16-bit colour, the
// module's default) and the quads the module computes: texel centres on
// pixel centres.
void build_pictures(int32_t count, int width, int height, temp_folder& folder, int frames, workload_data& out)
{
    const sprite_fixture sprite = bench_sprite();
    folder.write(picture_file, build_whole_sprite_file(sprite));
    sequence random;
    out = {};
    out.count = count;
    for (int k = 0; k < frames; ++k) {
        ideal_texture texture;
        texture.width = texture.height = picture_side;
        texture.format = D3DFMT_A4R4G4B4;
        texture.texels = expected_sprite_pixels(sprite, size_t(k), false);
        out.textures.push_back(std::move(texture));
    }
    for (int32_t i = 0; i < count; ++i) {
        const float x = float(int(random.uniform(float(width - picture_side))));
        const float y = float(int(random.uniform(float(height - picture_side))));
        picture_primitive record = {};
        record.x0 = x;
        record.y0 = y;
        record.image_type = picture_image_sprite_file;
        std::strncpy(record.name, picture_file, sizeof record.name - 1);
        record.frame = static_cast<int16_t>(i % frames);
        append_record(out.records, record);
        const float s = float(picture_side);
        out.items.push_back({x - 0.5f, y - 0.5f, x + s - 0.5f, y + s - 0.5f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1,
                             uint32_t(i % frames)});
    }
}

void build_pictures_of_one_frame(int32_t count, int width, int height, temp_folder& folder, workload_data& out)
{
    build_pictures(count, width, height, folder, 1, out);
}

void build_pictures_of_16_frames(int32_t count, int width, int height, temp_folder& folder, workload_data& out)
{
    build_pictures(count, width, height, folder, picture_frames, out);
}

// Quad order top-left, top-right, bottom-left, bottom-right, as the quad
// index buffer expects.
void write_colour_quad(const ideal_item& item, void* out)
{
    auto* v = static_cast<screen_vertex*>(out);
    v[0] = {item.x0, item.y0, 0, 1, item.colour0};
    v[1] = {item.x1, item.y0, 0, 1, item.colour0};
    v[2] = {item.x0, item.y1, 0, 1, item.colour0};
    v[3] = {item.x1, item.y1, 0, 1, item.colour0};
}

void write_colour_line(const ideal_item& item, void* out)
{
    auto* v = static_cast<screen_vertex*>(out);
    v[0] = {item.x0, item.y0, 0, 1, item.colour0};
    v[1] = {item.x1, item.y1, 0, 1, item.colour1};
}

// Untextured geometry blended over the target by its vertex colour, no
// depth, no culling: the same states the module's boxes and lines use.
void bind_colour_states(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetTexture(0, nullptr);
}

struct picture_vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(picture_vertex) == 28, "XYZRHW | DIFFUSE | TEX1");

void write_picture_quad(const ideal_item& item, void* out)
{
    auto* v = static_cast<picture_vertex*>(out);
    v[0] = {item.x0, item.y0, 0, 1, item.colour0, 0, 0};
    v[1] = {item.x1, item.y0, 0, 1, item.colour0, item.u1, 0};
    v[2] = {item.x0, item.y1, 0, 1, item.colour0, 0, item.v1};
    v[3] = {item.x1, item.y1, 0, 1, item.colour0, item.u1, item.v1};
}

// The module's screen pictures: texels times the vertex colour, alpha 0
// rejected, the rest blended, no depth, point sampled, wrapped (the module
// clamps only for conditional non-power-of-two textures).
void bind_picture_states(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
}

constexpr DWORD colour_fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr DWORD picture_fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

}  // namespace

const std::vector<workload>& frame_bench_workloads()
{
    static const std::vector<workload> table = {
        {"screen boxes", primitive_kind_box, 4 * 20, true, colour_fvf, 20, 4, build_boxes, write_colour_quad,
         bind_colour_states},
        {"screen lines", primitive_kind_line, 2 * 20, false, colour_fvf, 20, 2, build_lines, write_colour_line,
         bind_colour_states},
        {"pictures, 1 frame", primitive_kind_picture, 4 * 28, true, picture_fvf, 28, 4, build_pictures_of_one_frame,
         write_picture_quad, bind_picture_states},
        {"pictures, 16 frames", primitive_kind_picture, 4 * 28, true, picture_fvf, 28, 4,
         build_pictures_of_16_frames, write_picture_quad, bind_picture_states},
    };
    return table;
}
