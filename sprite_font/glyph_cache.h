// The cell allocator of a font's glyph texture: one cell per glyph on a grid
// of equal slots, handed out left to right and top to bottom, then reused
// in least-recently-used order. New glyphs are not drawn at once: they wait
// in pending_cells until the texture is next asked for, so a whole batch is
// uploaded in one lock. The batch mark keeps the cells of the batch being
// gathered from being taken for other glyphs before that batch is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "media/index_list.h"

struct glyph_cell {
    uint16_t code = 0;
    int32_t x = 0;       // texel position of the cell's top-left corner
    int32_t y = 0;
    int32_t width = 0;   // the glyph rectangle asked for when the cell was filled
    int32_t height = 0;
    // Queued for upload: a cell reused again before its upload is queued once.
    bool pending = false;
};

// Draws the pending glyphs into the texture: locks it whole, draws each
// cell's glyph and marks the cell's rectangle dirty, unlocks.
class glyph_upload_target {
public:
    // False when the texture cannot be locked: nothing is drawn.
    virtual bool lock() = 0;
    virtual void draw_cell(const glyph_cell& cell) = 0;
    virtual void unlock() = 0;

protected:
    ~glyph_upload_target() = default;
};

class glyph_cache {
public:
    // Starts an empty cache over a texture of texture_width x texture_height
    // texels with slots of cell_width x cell_height. The caller has checked
    // that one slot fits the texture.
    void start(int32_t cell_width, int32_t cell_height, uint32_t texture_width, uint32_t texture_height);
    // Forgets every cell (the font unloads); start makes it usable again.
    void clear();

    // Finds or makes the cell of code; size is (width, height) for a new
    // cell, a cached cell keeps the rectangle it was filled with. False, with
    // nothing changed, when the texture is full and every cell belongs to
    // the current batch.
    bool get_cell(uint16_t code, const int32_t size[2], float uv0[2], float uv1[2]);

    // Ends the batch: from now on any cell may be taken again.
    void end_batch() { batch_mark = 0; }

    // Draws every pending glyph through one lock of the target. When the
    // lock fails the cells stay pending, to be drawn by the next upload:
    // otherwise their codes would show another glyph's texels until reused.
    // True when nothing is left pending.
    bool upload_pending(glyph_upload_target& target);

    uint32_t least_recent() const { return cells.first(); }
    uint32_t most_recent() const { return cells.last(); }
    const glyph_cell& cell(uint32_t node) const { return cells.nodes[node].value; }
    // The node of code's cell, or 0.
    uint32_t find(uint16_t code) const { return cell_by_code.empty() ? 0 : cell_by_code[code]; }

    index_list<glyph_cell> cells;
    // Node index by code, 0 for none: a direct table, so a cached glyph
    // costs one read and a list move, and no glyph allocates.
    std::vector<uint32_t> cell_by_code;
    bool has_room = false;
    int32_t next_x = 0;
    int32_t next_y = 0;
    uint32_t batch_mark = 0;
    std::vector<uint32_t> pending_cells;

private:
    void coordinates(const glyph_cell& cell, float uv0[2], float uv1[2]) const;
    void queue(uint32_t node);

    int32_t cell_width_ = 0;
    int32_t cell_height_ = 0;
    uint32_t texture_width_ = 0;
    uint32_t texture_height_ = 0;
};
