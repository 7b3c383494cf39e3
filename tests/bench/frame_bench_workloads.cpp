#include "tests/bench/frame_bench_workloads.h"

#include <cmath>
#include <cstring>

#include "include/primitive_records.h"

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
        out.items.push_back({x, y, x + 16, y + 12, colour, colour, 0, 0});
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
        out.items.push_back({x, y, x1, y1, colour0, colour1, 0, 0});
    }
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

constexpr DWORD colour_fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

}  // namespace

const std::vector<workload>& frame_bench_workloads()
{
    static const std::vector<workload> table = {
        {"screen boxes", primitive_kind_box, 4 * 20, true, colour_fvf, 20, 4, build_boxes, write_colour_quad,
         bind_colour_states},
        {"screen lines", primitive_kind_line, 2 * 20, false, colour_fvf, 20, 2, build_lines, write_colour_line,
         bind_colour_states},
    };
    return table;
}
