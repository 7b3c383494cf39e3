/*
 * Maps character codes to slots of a glyph texture. The cells list runs from least to most
 * recently used, and cell_by_code leads straight from a code to its node. A lookup moves the node
 * to the tail, and the cells from batch_mark to the tail are those of the current batch. Filled or
 * reused cells wait in pending_cells until upload_pending draws them. start must come before
 * lookups can succeed.
 */
#include "sprite_font/glyph_cache.h"

#include <cstddef>

namespace {

constexpr size_t code_count = 0x10000;

}  // namespace

void glyph_cache::start(int32_t cell_width, int32_t cell_height, uint32_t texture_width, uint32_t texture_height)
{
    clear();
    cell_width_ = cell_width;
    cell_height_ = cell_height;
    texture_width_ = texture_width;
    texture_height_ = texture_height;
    cell_by_code.assign(code_count, 0);
    has_room = true;
    next_x = next_y = 0;
    batch_mark = 0;
}

void glyph_cache::clear()
{
    cells.clear();
    // Swapping with an empty vector frees the table's memory, which a plain clear() would keep;
    // get_cell takes the empty table as not started.
    std::vector<uint32_t>().swap(cell_by_code);
    std::vector<uint32_t>().swap(pending_cells);
    has_room = false;
    batch_mark = 0;
}

void glyph_cache::coordinates(const glyph_cell& cell, float uv0[2], float uv1[2]) const
{
    const float w = float(texture_width_);
    const float h = float(texture_height_);
    uv0[0] = float(cell.x) / w;
    uv0[1] = float(cell.y) / h;
    // In 64 bits: a rectangle asked for near INT32_MAX must not wrap.
    uv1[0] = float(int64_t(cell.x) + cell.width) / w;
    uv1[1] = float(int64_t(cell.y) + cell.height) / h;
}

void glyph_cache::queue(uint32_t node)
{
    glyph_cell& value = cells.nodes[node].value;
    if (!value.pending) {
        value.pending = true;
        pending_cells.push_back(node);
    }
}

bool glyph_cache::get_cell(uint16_t code, const int32_t size[2], float uv0[2], float uv1[2])
{
    if (cell_by_code.empty())
        return false;
    const uint32_t found = cell_by_code[code];
    if (found != 0) {
        if (batch_mark == 0)
            batch_mark = found;
        else if (batch_mark == found && found != cells.last())
            batch_mark = cells.nodes[found].next;
        cells.move_after(found, cells.last());
        coordinates(cells.nodes[found].value, uv0, uv1);
        return true;
    }
    if (has_room) {
        glyph_cell value;
        value.code = code;
        value.x = next_x;
        value.y = next_y;
        value.width = size[0];
        value.height = size[1];
        cells.insert_after(cells.last(), value);
        const uint32_t node = cells.last();
        cell_by_code[code] = node;
        if (batch_mark == 0)
            batch_mark = node;
        queue(node);
        next_x += cell_width_;
        // A slot must fit whole: with 20-texel slots in a 256-texel row, the last starts at 220,
        // since 240 + 20 exceeds 256.
        if (int64_t(next_x) + cell_width_ > int64_t(texture_width_)) {
            next_x = 0;
            next_y += cell_height_;
            if (int64_t(next_y) + cell_height_ > int64_t(texture_height_))
                has_room = false;
        }
        coordinates(value, uv0, uv1);
        return true;
    }
    const uint32_t oldest = cells.first();
    // Every cell belongs to the batch being gathered (or there is none).
    if (oldest == 0 || batch_mark == oldest)
        return false;
    glyph_cell& value = cells.nodes[oldest].value;
    // The old code must lose its entry before value.code is overwritten, or it would still find
    // this cell. The slot's x and y stay.
    cell_by_code[value.code] = 0;
    value.code = code;
    value.width = size[0];
    value.height = size[1];
    cells.move_after(oldest, cells.last());
    cell_by_code[code] = oldest;
    queue(oldest);
    if (batch_mark == 0)
        batch_mark = oldest;
    coordinates(value, uv0, uv1);
    return true;
}

bool glyph_cache::upload_pending(glyph_upload_target& target)
{
    if (pending_cells.empty())
        return true;
    if (!target.lock())
        return false;
    for (uint32_t node : pending_cells) {
        glyph_cell& value = cells.nodes[node].value;
        // Cleared so that a later reuse can queue the cell again.
        value.pending = false;
        target.draw_cell(value);
    }
    target.unlock();
    pending_cells.clear();
    return true;
}
