#include "render/text_technique.h"

#include <algorithm>
#include <vector>

#include "base/saturating_truncation.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "include/icon_drawer.h"
#include "media/media_table.h"
#include "render/picture_batching.h"
#include "render/quad_index_buffer.h"
#include "render/render_technique_registry.h"
#include "render/text_states.h"
#include "render/text_vertices.h"
#include "render/texture_addressing.h"
#include "sprite_font/font.h"
#include "sprite_font/text_layout.h"

icon_drawer* installed_icon_drawer = nullptr;

namespace {

uint32_t fill_states = 0;
uint32_t border_states_one_pass = 0;
uint32_t border_states_two_pass = 0;
// The border drawn from the fill's own vertices; off when the device needs
// more than one pass for it.
bool one_pass_border = true;
// Checked by the first batch drawn on the one-pass path after each
// preparation: each new device is asked again.
bool border_validation_pending = true;

text_queue queue;
font_t* text_font = nullptr;
std::vector<text_batch_glyph> batch;
// The icons of the flush being drawn, copied out of the queue first: the
// host may queue text of its own from icon_drawer::draw.
std::vector<glyph_record> icons_to_draw;
bool drawing_icons = false;

// Measures icons for layout; whatever the host submits meanwhile is dropped,
// since it would flush the very queue that layout is filling.
class held_icon_sizes final : public icon_drawer {
public:
    explicit held_icon_sizes(icon_drawer* host) : host_(host) {}
    int32_t get_size(uint32_t icon_id, int32_t* width, int32_t* height) override
    {
        render_submissions_held hold;
        return host_->get_size(icon_id, width, height);
    }
    void draw(uint32_t, int32_t, int32_t, uint32_t, int32_t) override {}

private:
    icon_drawer* host_;
};

// Glyphs one lock of the shared vertex buffer takes on the path in use.
uint32_t glyphs_per_batch()
{
    const uint32_t bytes = one_pass_border ? 4 * sizeof(text_one_pass_vertex) : 4 * sizeof(text_two_pass_vertex);
    return std::max<uint32_t>(quads_per_picture_batch(bytes), 1);
}

void draw_quads(IDirect3DVertexBuffer9* buffer, uint32_t stride, uint32_t fvf, IDirect3DTexture9* texture,
                uint32_t states, uint32_t first_vertex, uint32_t count)
{
    current_gpu->set_software_vertex_processing(false);
    current_gpu->set_stream_source(buffer, stride);
    current_gpu->set_indices(quad_index_buffer);
    current_gpu->set_fvf(fvf);
    current_gpu->set_texture(texture);
    current_gpu->select_state_set(states);
    current_gpu->draw_indexed_primitive(D3DPT_TRIANGLELIST, static_cast<int32_t>(first_vertex), 0, 4 * count, 0,
                                        2 * count);
}

// One pass of 28-byte vertices, in the fill or the border colour.
void draw_two_pass(IDirect3DTexture9* texture, bool border)
{
    const auto count = static_cast<uint32_t>(batch.size());
    uint32_t first_vertex = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    auto* vertices = static_cast<text_two_pass_vertex*>(
        current_gpu->lock_dynamic_vertex_buffer(4 * count, sizeof(text_two_pass_vertex), &first_vertex, &buffer));
    if (!vertices)
        return;
    for (uint32_t i = 0; i < count; ++i)
        write_text_quad(queue.glyphs[batch[i].record], batch[i], border, vertices + 4 * i);
    current_gpu->unlock_dynamic_vertex_buffer();
    draw_quads(buffer, sizeof(text_two_pass_vertex), text_two_pass_fvf, texture,
               border ? border_states_two_pass : fill_states, first_vertex, count);
}

// Whether the device draws the border from the one-pass vertices in a
// single pass, with the border states in force.
bool one_pass_border_validates()
{
    IDirect3DDevice9* device = current_gpu->get_device();
    if (!device)
        return false;
    DWORD passes = 0;
    return SUCCEEDED(device->ValidateDevice(&passes)) && passes <= 1;
}

void draw_batch()
{
    if (batch.empty())
        return;
    // Uploads the batch's new glyphs and ends the cache's batch.
    IDirect3DTexture9* texture = text_font->get_texture();
    if (!texture || !current_gpu) {
        batch.clear();
        return;
    }
    if (!one_pass_border) {
        draw_two_pass(texture, false);
        draw_two_pass(texture, true);
        batch.clear();
        return;
    }
    const auto count = static_cast<uint32_t>(batch.size());
    uint32_t first_vertex = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    auto* vertices = static_cast<text_one_pass_vertex*>(
        current_gpu->lock_dynamic_vertex_buffer(4 * count, sizeof(text_one_pass_vertex), &first_vertex, &buffer));
    if (!vertices) {
        batch.clear();
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        write_text_quad(queue.glyphs[batch[i].record], batch[i], vertices + 4 * i);
    current_gpu->unlock_dynamic_vertex_buffer();
    draw_quads(buffer, sizeof(text_one_pass_vertex), text_one_pass_fvf, texture, fill_states, first_vertex, count);
    current_gpu->select_state_set(border_states_one_pass);
    if (border_validation_pending) {
        border_validation_pending = false;
        one_pass_border = one_pass_border_validates();
    }
    // The validating batch draws its border too, by whichever path the
    // device accepts.
    if (one_pass_border)
        current_gpu->draw_indexed_primitive(D3DPT_TRIANGLELIST, static_cast<int32_t>(first_vertex), 0, 4 * count, 0,
                                            2 * count);
    else
        draw_two_pass(texture, true);
    batch.clear();
}

void draw_glyph_quads()
{
    batch.clear();
    // The path can change at the first batch, so the limit is read anew
    // after each one.
    size_t limit = glyphs_per_batch();
    for (const uint32_t index : queue.visible_glyphs) {
        if (batch.size() >= limit) {
            draw_batch();
            limit = glyphs_per_batch();
        }
        const glyph_record& r = queue.glyphs[index];
        const int32_t size[2] = {r.width, r.height};
        text_batch_glyph glyph = {index, {0, 0}, {0, 0}};
        if (!text_font->get_glyph_cell(r.code, size, glyph.uv0, glyph.uv1)) {
            // Every cell belongs to this batch: draw it, then the cache has
            // room again.
            draw_batch();
            limit = glyphs_per_batch();
            if (!text_font->get_glyph_cell(r.code, size, glyph.uv0, glyph.uv1))
                continue;
        }
        batch.push_back(glyph);
    }
    draw_batch();
}

bool by_icon_id(const glyph_record& a, const glyph_record& b)
{
    return a.code < b.code;
}

void draw_inline_icons()
{
    if (icons_to_draw.empty())
        return;
    std::stable_sort(icons_to_draw.begin(), icons_to_draw.end(), by_icon_id);
    const uint32_t saved = current_render_technique;
    current_render_technique = 0;
    drawing_icons = true;
    for (const glyph_record& r : icons_to_draw) {
        icon_drawer* host = installed_icon_drawer;
        if (!host)
            break;
        int32_t width = 0, height = 0;
        int32_t known;
        {
            render_submissions_held hold;
            known = host->get_size(r.code, &width, &height);
        }
        if (known == 0)
            continue;
        // A host that knows the icon but reports no width gets its natural
        // size.
        const int32_t scale = width == 0 ? 100 : saturating_truncation(double(r.width) / double(width) * 100.0);
        host->draw(r.code, r.x, r.y, r.fill_colour, scale);
    }
    // What the host submitted from draw is drawn before the text technique
    // is current again.
    flush_render_queue();
    drawing_icons = false;
    current_render_technique = saved;
    icons_to_draw.clear();
}

}  // namespace

bool prepare_text()
{
    if (!current_gpu || !take_quad_index_buffer())
        return false;
    const bool clamp = textures_clamp();
    const render_state_set fill = text_fill_states(clamp);
    const render_state_set one_pass = text_border_states_one_pass(clamp);
    const render_state_set two_pass = text_border_states_two_pass(clamp);
    fill_states = current_gpu->register_state_set(&fill);
    border_states_one_pass = current_gpu->register_state_set(&one_pass);
    border_states_two_pass = current_gpu->register_state_set(&two_pass);
    one_pass_border = true;
    border_validation_pending = true;
    text_font = nullptr;
    return true;
}

void layout_text(const void* item, uint32_t)
{
    const auto* command = static_cast<const text_command*>(item);
    if (!command)
        return;
    // Fonts never wait: one still loading drops its text for this frame.
    void* found = nullptr;
    if (!acquire_media(command->font, false, &found) || !found)
        return;
    auto* font = static_cast<font_t*>(found);
    if (font != text_font) {
        flush_text();
        text_font = font;
    }
    held_icon_sizes icons(installed_icon_drawer);
    lay_out_text(*command, *font, installed_icon_drawer ? &icons : nullptr, current_text_layout_options(), queue);
}

void flush_text()
{
    if (!text_font)
        return;
    if (!queue.glyphs.empty()) {
        draw_glyph_quads();
        // Icons drawn from inside an icon's draw would be drawn while the
        // outer ones are: they are left out.
        if (!drawing_icons)
            for (const uint32_t index : queue.visible_icons)
                icons_to_draw.push_back(queue.glyphs[index]);
        queue.clear();
        text_font = nullptr;
        if (!drawing_icons)
            draw_inline_icons();
    }
    text_font = nullptr;
}

void release_text()
{
    release_quad_index_buffer();
    queue = text_queue();
    std::vector<text_batch_glyph>().swap(batch);
    std::vector<glyph_record>().swap(icons_to_draw);
    text_font = nullptr;
}

font_t* current_text_font()
{
    return text_font;
}

void forget_text_queue()
{
    queue.clear();
    batch.clear();
    icons_to_draw.clear();
    text_font = nullptr;
}
