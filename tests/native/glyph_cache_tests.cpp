// The glyph cache's allocator (grid, reuse of the least recently used cell,
// the batch mark, pending uploads), the texel writers and the system-font
// name, all without a device.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sprite_font/glyph_cache.h"
#include "sprite_font/glyph_texels.h"
#include "sprite_font/system_font_name.h"

namespace {

// The whole cell of the 14 x 14 caches, used when a test does not care about the glyph's own size.
const int32_t cell14[2] = {14, 14};

// Requests one glyph and returns its cell's corner in texels.
struct placed {
    bool ok;
    // Both are -1 when the request was refused.
    int32_t x, y;
};

// Turns uv0 back into texels by multiplying by 512; the added 0.5 keeps a small float error from
// cutting to the texel below. The corner is therefore right only for a 512 x 512 texture. Tests
// with smaller textures use ok, or a corner at 0, which any scale leaves at 0.
placed request(glyph_cache& cache, uint16_t code, const int32_t size[2] = cell14)
{
    float uv0[2] = {-1, -1}, uv1[2] = {-1, -1};
    const bool ok = cache.get_cell(code, size, uv0, uv1);
    return {ok, ok ? int32_t(uv0[0] * 512 + 0.5f) : -1, ok ? int32_t(uv0[1] * 512 + 0.5f) : -1};
}

// A full 512 x 512 cache of 14 x 14 cells, its cells holding codes
// 1..1296 in order, no batch open.
glyph_cache full_cache()
{
    glyph_cache cache;
    // 512 / 14 gives 36 whole cells in a row and 36 rows, 1296 in all; 8 texels stay unused at the
    // right and bottom.
    cache.start(14, 14, 512, 512);
    for (uint16_t code = 1; code <= 1296; ++code)
        request(cache, code);
    // Cells of an open batch may not be reused, so the batch is closed; otherwise the first new
    // code asked of the full cache would be refused.
    cache.end_batch();
    // Stands in for an upload. The list and the flag in each node record the same thing and are
    // cleared together, so that a test can see exactly which cells are queued afterwards.
    cache.pending_cells.clear();
    for (auto& node : cache.cells.nodes)
        node.value.pending = false;
    return cache;
}

TEST(glyph_cache_grid, cells_fill_rows_left_to_right_and_the_last_clears_the_room)
{
    glyph_cache cache;
    cache.start(14, 14, 512, 512);
    // A set drops duplicates, so 1296 entries at the end prove that no two codes were given the
    // same corner.
    std::set<std::pair<int32_t, int32_t>> corners;
    for (uint16_t code = 1; code <= 1296; ++code) {
        // Checked before each request, so the flag must stay true up to the last free cell and
        // change only when that one is taken.
        ASSERT_TRUE(cache.has_room) << "room before cell " << code;
        const placed at = request(cache, code);
        ASSERT_TRUE(at.ok) << code;
        // Code 40 is the 40th cell: 39 % 36 = 3 gives x = 42, and 39 / 36 = 1 gives y = 14.
        EXPECT_EQ(at.x, int32_t((code - 1) % 36) * 14) << code;
        EXPECT_EQ(at.y, int32_t((code - 1) / 36) * 14) << code;
        corners.insert({at.x, at.y});
    }
    EXPECT_EQ(corners.size(), 1296u) << "36 x 36 distinct cells";
    EXPECT_FALSE(cache.has_room) << "the 1296th cell fills the texture";
    EXPECT_EQ(cache.cell(cache.find(36)).x, 490) << "the 36th cell of a row";
    EXPECT_EQ(cache.cell(cache.find(37)).x, 0);
    EXPECT_EQ(cache.cell(cache.find(37)).y, 14);
    EXPECT_EQ(cache.pending_cells.size(), 1296u) << "every new cell waits for its upload";
}

TEST(glyph_cache_grid, coordinates_are_the_asked_rectangle_over_the_texture_size)
{
    glyph_cache cache;
    // Cell and texture have different widths and heights, so a mix-up of the two axes changes the
    // results.
    cache.start(20, 10, 256, 128);
    const int32_t size[2] = {13, 9};
    float uv0[2], uv1[2];
    ASSERT_TRUE(cache.get_cell(0x41, size, uv0, uv1));
    ASSERT_TRUE(cache.get_cell(0x42, size, uv0, uv1));
    // 0x42 takes the second cell, which starts at x = 20. Its right edge is 20 + 13 = 33: the
    // asked width counts, not the cell's 20.
    EXPECT_FLOAT_EQ(uv0[0], 20.0f / 256);
    EXPECT_FLOAT_EQ(uv0[1], 0.0f);
    EXPECT_FLOAT_EQ(uv1[0], 33.0f / 256);
    EXPECT_FLOAT_EQ(uv1[1], 9.0f / 128);
    // 0x41 starts at x = 0, so its right edge stays 13 / 256 although 5 is asked for this time.
    const int32_t other[2] = {5, 5};
    ASSERT_TRUE(cache.get_cell(0x41, other, uv0, uv1));
    EXPECT_FLOAT_EQ(uv1[0], 13.0f / 256) << "a cached glyph keeps the rectangle it was filled with";
    EXPECT_FLOAT_EQ(uv1[1], 9.0f / 128);
    EXPECT_EQ(cache.cell(cache.find(0x41)).width, 13);
}

TEST(glyph_cache_grid, a_texture_of_exactly_one_cell_holds_one_glyph_and_reuses_it)
{
    glyph_cache cache;
    cache.start(14, 14, 14, 14);
    EXPECT_TRUE(request(cache, 1).ok);
    EXPECT_FALSE(cache.has_room);
    EXPECT_FALSE(request(cache, 2).ok) << "the one cell belongs to this batch";
    cache.end_batch();
    const placed again = request(cache, 2);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.x, 0);
    // find answers 0 for a code that has no cell, so index 0 can never name a real one.
    EXPECT_EQ(cache.find(1), 0u);
}

TEST(glyph_cache_reuse, a_full_texture_reuses_the_least_recently_used_cell_in_place)
{
    glyph_cache cache = full_cache();
    // Code 1 is used again, so 2 is now the oldest.
    ASSERT_TRUE(request(cache, 1).ok);
    // A hit joins the open batch just as a new glyph does, so the batch that code 1 opened has to
    // be closed again.
    cache.end_batch();
    // The index is kept because the cell's code is about to be overwritten; the same index must
    // hold 5000 afterwards.
    const uint32_t oldest = cache.least_recent();
    ASSERT_EQ(cache.cell(oldest).code, 2);
    const int32_t x = cache.cell(oldest).x, y = cache.cell(oldest).y;
    // Half the cell's width, to show that the record takes the new glyph's rectangle and does not
    // keep the 14 of code 2.
    const int32_t narrow[2] = {7, 14};
    const placed at = request(cache, 5000, narrow);
    ASSERT_TRUE(at.ok);
    EXPECT_EQ(at.x, x);
    EXPECT_EQ(at.y, y);
    EXPECT_EQ(cache.find(2), 0u) << "the old code lost its cell";
    EXPECT_EQ(cache.find(5000), oldest);
    EXPECT_EQ(cache.most_recent(), oldest);
    EXPECT_EQ(cache.cell(oldest).width, 7) << "the new glyph's rectangle";
    ASSERT_EQ(cache.pending_cells.size(), 1u);
    // The queue holds cell indices, not codes, so an upload draws whatever glyph the cell holds at
    // that time.
    EXPECT_EQ(cache.pending_cells[0], oldest);
    // One node more than the 1296 cells, because index 0 is set aside to mean no cell.
    EXPECT_EQ(cache.cells.nodes.size(), 1297u) << "no node was added";
}

TEST(glyph_cache_reuse, a_batch_may_use_every_cell_and_the_next_glyph_waits_for_the_texture)
{
    glyph_cache cache = full_cache();
    // 1296 distinct glyphs in one batch: the cached 1..1000 and 296 new ones.
    for (uint16_t code = 1; code <= 1000; ++code)
        ASSERT_TRUE(request(cache, code).ok) << code;
    // The hits above moved the cells of 1..1000 into the batch, so these 296 codes take the cells
    // of 1001..1296. After that every cell belongs to the open batch.
    for (uint16_t code = 2001; code <= 2296; ++code)
        ASSERT_TRUE(request(cache, code).ok) << code;
    // State from before the refused request, to be compared with the state after it. The oldest
    // cell is now that of code 1, the first one used in the batch.
    const uint32_t oldest = cache.least_recent();
    const size_t pending = cache.pending_cells.size();
    EXPECT_FALSE(request(cache, 3000).ok) << "the 1297th distinct glyph of the batch";
    EXPECT_EQ(cache.find(3000), 0u) << "nothing changed";
    EXPECT_EQ(cache.least_recent(), oldest);
    EXPECT_EQ(cache.pending_cells.size(), pending);
    // A hit needs no free cell, so it works even when the batch owns them all. It moves 500 to the
    // newest end and leaves the oldest cell as it was, which the last part of the test relies on.
    EXPECT_TRUE(request(cache, 500).ok) << "a glyph of the batch is still served";

    cache.end_batch();
    // Read before the request, because reuse must keep the cell at its place in the texture.
    const int32_t x = cache.cell(oldest).x, y = cache.cell(oldest).y;
    const placed at = request(cache, 3000);
    ASSERT_TRUE(at.ok) << "after the texture was taken the glyph gets a cell";
    EXPECT_EQ(cache.find(3000), oldest) << "the least recently used one";
    EXPECT_EQ(at.x, x);
    EXPECT_EQ(at.y, y);
}

TEST(glyph_cache_reuse, the_batch_mark_follows_the_oldest_cell_of_the_batch)
{
    glyph_cache cache;
    cache.start(14, 14, 512, 512);
    for (uint16_t code : {'A', 'B', 'C'})
        request(cache, code);
    cache.end_batch();
    // Both indices stay valid through the rest of the test: the texture has free cells, so no cell
    // changes hands.
    const uint32_t a = cache.find('A'), b = cache.find('B');
    request(cache, 'A');
    request(cache, 'B');
    request(cache, 'A');
    // After A and B the mark is on A. The second use of A moves it to the newest end, so the mark
    // has to pass to B first; if it went along with A, B would look older than the batch and could
    // be reused.
    EXPECT_EQ(cache.batch_mark, b) << "A B A: B is the batch's oldest";
    cache.end_batch();
    request(cache, 'A');
    request(cache, 'A');
    // A is the only cell of the batch, so there is no other cell to pass the mark to and it stays
    // on A.
    EXPECT_EQ(cache.batch_mark, a) << "A alone twice";
    cache.end_batch();
    // 0 means that no batch is open, and so no cell is held back from reuse.
    EXPECT_EQ(cache.batch_mark, 0u);
}

TEST(glyph_cache_reuse, the_batch_mark_protects_the_batch_in_a_small_texture)
{
    // Four cells; a batch of A B A C D keeps all four and refuses E, while
    // the cell of the old glyph X (used before the batch) is taken first.
    glyph_cache cache;
    // 28 / 14 gives two cells each way, four in all, which X, A, B and C fill.
    cache.start(14, 14, 28, 28);
    for (uint16_t code : {'X', 'A', 'B', 'C'})
        request(cache, code);
    cache.end_batch();
    for (uint16_t code : {'A', 'B', 'A', 'C'})
        ASSERT_TRUE(request(cache, code).ok);
    // Looked up while X still has its cell; the next request takes that cell away. From oldest to
    // newest the order is now X, B, A, C, with the mark on B.
    const uint32_t x_cell = cache.find('X');
    ASSERT_TRUE(request(cache, 'D').ok);
    EXPECT_EQ(cache.find('D'), x_cell) << "X was the only cell outside the batch";
    // The batch is now B, A, C and D, so the oldest cell is the marked one and nothing may be
    // taken.
    EXPECT_FALSE(request(cache, 'E').ok);
    for (uint16_t code : {'A', 'B', 'C', 'D'})
        EXPECT_NE(cache.find(code), 0u) << char(code);
}

// An upload target that records what it draws and can refuse its lock.
class recording_upload : public glyph_upload_target {
public:
    // How many of the next locks to refuse; each refusal lowers it by one.
    int lock_failures = 0;
    int locks = 0;
    int unlocks = 0;
    std::vector<uint16_t> drawn;

    bool lock() override
    {
        // Attempts are counted, refused ones included, so one failed and one good upload make 2.
        ++locks;
        if (lock_failures > 0) {
            --lock_failures;
            return false;
        }
        return true;
    }
    // Keeps the code the cell holds when it is drawn, which shows whether a cell reused while it
    // waited is drawn with its new glyph.
    void draw_cell(const glyph_cell& cell) override { drawn.push_back(cell.code); }
    void unlock() override { ++unlocks; }
};

TEST(glyph_cache_upload, pending_glyphs_go_in_one_lock_and_stay_pending_when_it_fails)
{
    glyph_cache cache;
    cache.start(14, 14, 28, 28);
    for (uint16_t code : {'A', 'B', 'C'})
        request(cache, code);
    recording_upload target;
    target.lock_failures = 1;
    EXPECT_FALSE(cache.upload_pending(target));
    EXPECT_TRUE(target.drawn.empty());
    // unlock belongs to a lock that succeeded; after a refused one it must not be called.
    EXPECT_EQ(target.unlocks, 0);
    EXPECT_EQ(cache.pending_cells.size(), 3u) << "kept for the next upload";

    // Reused before the next upload: D takes A's cell, which is queued once.
    request(cache, 'X');
    // X took the fourth and last cell. Closing the batch lets D have the least recently used cell,
    // which is A's.
    cache.end_batch();
    request(cache, 'D');
    EXPECT_EQ(cache.pending_cells.size(), 4u);

    EXPECT_TRUE(cache.upload_pending(target));
    EXPECT_EQ(target.locks, 2);
    EXPECT_EQ(target.unlocks, 1);
    // A's cell was queued first and keeps that place although it now holds D, so D comes first and
    // A is not drawn at all.
    EXPECT_EQ(target.drawn, (std::vector<uint16_t>{'D', 'B', 'C', 'X'})) << "in order of request, each cell once";
    EXPECT_TRUE(cache.pending_cells.empty());
    EXPECT_TRUE(cache.upload_pending(target));
    EXPECT_EQ(target.locks, 2) << "nothing pending: no lock";
}

TEST(glyph_cache_upload, clearing_forgets_every_cell)
{
    glyph_cache cache = full_cache();
    cache.clear();
    EXPECT_FALSE(request(cache, 1).ok) << "unloaded: no cells until started again";
    cache.start(14, 14, 512, 512);
    // In the old grid code 1000 was at x = 27 * 14 = 378, so a 0 here cannot come from remembered
    // data.
    const placed at = request(cache, 1000);
    EXPECT_TRUE(at.ok);
    EXPECT_EQ(at.x, 0) << "a new start fills from the corner";
    EXPECT_EQ(cache.find(1), 0u);
}

// --- texels ---

// A texture of width x height texels with an odd pitch (as locks may
// give), filled with 0x5A, and 8 canary bytes after its last row.
struct texture_buffer {
    glyph_texel_format format;
    uint32_t width, height;
    // Bytes from one row to the next. The 3 extra bytes make a writer that steps by width instead
    // of pitch land in the wrong texels.
    size_t pitch;
    std::vector<uint8_t> bytes;
    // Members are initialised in the order of their declaration, so pitch must stay declared
    // before bytes, whose size is computed from it.
    texture_buffer(glyph_texel_format f, uint32_t w, uint32_t h)
        : format(f), width(w), height(h), pitch(size_t(w) * glyph_texel_bytes(f) + 3), bytes(pitch * h + 8, 0x5A)
    {
    }
    // The view points into bytes, so it may be used only while this buffer lives and bytes is not
    // resized.
    glyph_texture_view view()
    {
        glyph_texture_view v;
        v.bits = bytes.data();
        v.pitch = pitch;
        v.width = width;
        v.height = height;
        v.format = format;
        return v;
    }
    // Copies byte by byte because the odd pitch leaves two-byte texels unaligned. value starts at
    // 0, so on a little-endian machine a one-byte texel comes back as a plain number. The caller
    // keeps x and y inside the texture.
    uint32_t at(uint32_t x, uint32_t y) const
    {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + y * pitch + x * glyph_texel_bytes(format), glyph_texel_bytes(format));
        return value;
    }
    bool canaries_intact() const
    {
        for (size_t i = pitch * height; i < bytes.size(); ++i)
            if (bytes[i] != 0x5A)
                return false;
        return true;
    }
};

// Expected classes of a system glyph from its lit pixels, written the
// other way round: each texel looks at its own neighbourhood.
glyph_texel_class expected_class(const std::vector<std::string>& lit, int32_t c, int32_t r)
{
    // Answers false for every position outside the picture, negative ones included, so the
    // neighbourhood loop below needs no limits of its own.
    auto on = [&](int32_t x, int32_t y) {
        return y >= 0 && x >= 0 && y < int32_t(lit.size()) && x < int32_t(lit[y].size()) && lit[y][x] == '#';
    };
    // A pixel lands one texel right of and below its own position, which leaves room for the ring:
    // pixel (0, 0) is body at (1, 1). This must be asked first, because the loop below would also
    // find the same pixel and call the texel border.
    if (on(c - 1, r - 1))
        return glyph_texel_class::body;
    // The offsets -2..0 are the 3 x 3 pixels around (c - 1, r - 1), so texel (0, 0) is border if
    // pixel (0, 0) is lit.
    for (int32_t dy = -2; dy <= 0; ++dy)
        for (int32_t dx = -2; dx <= 0; ++dx)
            if (on(c + dx, r + dy))
                return glyph_texel_class::border;
    return glyph_texel_class::background;
}

TEST(glyph_texels, a_system_glyph_is_body_inside_a_border_ring_in_both_formats)
{
    // A 6 x 5 glyph area in a cell of 8 x 7 at (3, 2): pixels in the last
    // two columns and rows lie outside the area and are not looked at.
    const std::vector<std::string> lit = {
        "#.....##",
        "..#.....",
        "..##....",
        "......#.",
        ".....#..",
        "########",
    };
    // Each row takes 4 bytes although 8 pixels need only one, so pitch and width differ here too.
    // The leftmost pixel is the highest bit: column 2 of row 1 is 0x20 in byte 4.
    std::vector<uint8_t> bits(lit.size() * 4, 0);
    for (size_t r = 0; r < lit.size(); ++r)
        for (size_t c = 0; c < lit[r].size(); ++c)
            if (lit[r][c] == '#')
                bits[r * 4 + c / 8] |= uint8_t(0x80 >> (c % 8));
    glyph_bit_mask mask;
    mask.bits = bits.data();
    mask.pitch = 4;
    mask.width = 8;
    mask.height = uint32_t(lit.size());
    std::vector<std::string> visible = lit;  // what the writer may look at
    // The ring takes one texel on each side, so a cell of 8 x 7 leaves 6 x 5 for pixels. Cropping
    // the expected picture makes any lit pixel that leaks in from the cut part a mismatch.
    for (auto& row : visible)
        row = row.substr(0, 6);
    visible.resize(5);

    for (glyph_texel_format format : {glyph_texel_format::a8, glyph_texel_format::a4r4g4b4}) {
        texture_buffer texture(format, 16, 11);
        glyph_cell cell;
        cell.x = 3;
        cell.y = 2;
        cell.width = 8;
        cell.height = 7;
        // The slot of 10 x 10 is larger than the cell's rectangle of 8 x 7, so here the rectangle
        // is what limits the writing.
        write_system_glyph_texels(texture.view(), cell, 10, 10, mask);
        for (uint32_t y = 0; y < 11; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                // Inside the rectangle background texels must be written as well; outside it, even
                // within the slot, the fill has to survive.
                const bool inside = x >= 3 && x < 11 && y >= 2 && y < 9;
                const uint32_t want = inside ? glyph_texel_value(format, expected_class(visible, x - 3, y - 2))
                                             : (format == glyph_texel_format::a8 ? 0x5Au : 0x5A5Au);
                ASSERT_EQ(texture.at(x, y), want) << "texel " << x << ", " << y << " in format " << int(format);
            }
    }
    // The loop above takes its expected values from glyph_texel_value itself, so a wrong value
    // there would go unseen; these lines pin some of them to fixed numbers.
    EXPECT_EQ(glyph_texel_value(glyph_texel_format::a8, glyph_texel_class::background), 0x7Fu);
    EXPECT_EQ(glyph_texel_value(glyph_texel_format::a4r4g4b4, glyph_texel_class::background), 0x7777u);
    EXPECT_EQ(glyph_texel_value(glyph_texel_format::a4r4g4b4, glyph_texel_class::body), 0xFFFFu);
    EXPECT_EQ(glyph_texel_value(glyph_texel_format::a8, glyph_texel_class::border), 0u);
}

TEST(glyph_texels, a_file_glyph_is_written_value_for_value)
{
    const uint32_t w = 5, h = 4;
    std::vector<uint16_t> pixels(w * h);
    // Cycles through the values 0, 1 and 2. The width of 5 is no multiple of 3, so each row starts
    // with another value and a shifted row shows.
    for (uint32_t i = 0; i < w * h; ++i)
        pixels[i] = uint16_t(i % 3);
    for (glyph_texel_format format : {glyph_texel_format::a8, glyph_texel_format::a4r4g4b4}) {
        texture_buffer texture(format, 12, 8);
        glyph_cell cell;
        cell.x = 6;
        cell.y = 4;
        cell.width = 4;  // narrower than the glyph: its last column stays out
        cell.height = 4;
        write_file_glyph_texels(texture.view(), cell, 5, 4, pixels.data(), w, h);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 12; ++x) {
                // The source row is w = 5 pixels long even though only 4 are written: texel (6, 5)
                // is pixel 5, with value 5 % 3 = 2.
                uint32_t want = format == glyph_texel_format::a8 ? 0x5Au : 0x5A5Au;
                if (x >= 6 && x < 10 && y >= 4 && y < 8)
                    want = glyph_texel_value(format, glyph_texel_class(pixels[(y - 4) * w + (x - 6)]));
                ASSERT_EQ(texture.at(x, y), want) << x << ", " << y;
            }
    }
}

TEST(glyph_texels, writes_stay_inside_the_slot_and_the_texture)
{
    // Rectangles larger than the slot, past the texture's edge, negative or
    // huge: nothing is written outside the slot's part of the texture (the
    // buffer's canary bytes and neighbouring texels keep their fill).
    struct case_t {
        // At x = 7 a width of INT32_MAX makes x + w overflow 32 bits, and (8, 8) begins just past
        // the 8 x 8 texture.
        int32_t x, y, w, h;
    } cases[] = {{0, 0, 40, 40}, {6, 6, 14, 14}, {7, 0, INT32_MAX, INT32_MAX}, {0, 0, -3, 5}, {8, 8, 4, 4},
                 {-1, 0, 4, 4}};
    // Both sources, 32 x 16 bits here and 64 x 64 values below, are larger than the 5 x 5 slot, so
    // the end of the source is not what stops the writers.
    std::vector<uint8_t> all_lit(16 * 4, 0xFF);
    glyph_bit_mask mask;
    mask.bits = all_lit.data();
    mask.pitch = 4;
    mask.width = 32;
    mask.height = 16;
    std::vector<uint16_t> body(64 * 64, 2);
    for (const case_t& k : cases)
        for (glyph_texel_format format : {glyph_texel_format::a8, glyph_texel_format::a4r4g4b4}) {
            texture_buffer texture(format, 8, 8);
            glyph_cell cell;
            cell.x = k.x;
            cell.y = k.y;
            cell.width = k.w;
            cell.height = k.h;
            // Both writers go into the same buffer, so one pass over the texels checks the two
            // together.
            write_system_glyph_texels(texture.view(), cell, 5, 5, mask);
            write_file_glyph_texels(texture.view(), cell, 5, 5, body.data(), 64, 64);
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 8; ++x) {
                    // Computed in 64 bits so that the sums cannot overflow. A negative position or
                    // size gives no slot at all, and then every texel must keep its fill. Texels
                    // inside the slot are not checked here.
                    const bool slot = k.w > 0 && k.h > 0 && k.x >= 0 && int64_t(x) >= k.x && int64_t(x) < int64_t(k.x) + 5 &&
                                      int64_t(y) >= k.y && int64_t(y) < int64_t(k.y) + 5;
                    if (!slot) {
                        ASSERT_EQ(texture.at(x, y), format == glyph_texel_format::a8 ? 0x5Au : 0x5A5Au)
                            << "case " << k.x << "," << k.y << " texel " << x << "," << y;
                    }
                }
            ASSERT_TRUE(texture.canaries_intact()) << "case " << k.x << "," << k.y << ": past the texture";
        }
}

// --- system font names ---

TEST(system_font_name, face_height_and_charset_or_nothing)
{
    // A name is face, height and charset with two commas between them. With fewer commas, as in
    // "Face,16", nothing is taken: the face is empty and both numbers are 0.
    struct case_t {
        const char* name;
        const char* face;
        // Text that is no number gives 0, and a number beyond 32 bits ends at the nearest limit,
        // so 99999999999 becomes INT32_MAX.
        int32_t height, charset;
    } cases[] = {
        {"SimSun,16,0", "SimSun", 16, 0},
        {"\xcb\xce\xcc\xe5,-12,134", "\xcb\xce\xcc\xe5", -12, 134},
        {"Arial, 14 ,136,extra", "Arial", 14, 136},  // atoi stops at the next non-digit
        {",,", "", 0, 0},
        {"Face,x,y", "Face", 0, 0},
        {"Face,99999999999,-99999999999", "Face", INT32_MAX, INT32_MIN},
        {"Face,16", "", 0, 0},
        {"Face", "", 0, 0},
        {"", "", 0, 0},
    };
    for (const case_t& k : cases) {
        const system_font_name got = parse_system_font_name(k.name);
        EXPECT_EQ(got.face, k.face) << k.name;
        EXPECT_EQ(got.height, k.height) << k.name;
        EXPECT_EQ(got.charset, k.charset) << k.name;
    }
    const std::string long_face(300, 'F');
    EXPECT_EQ(parse_system_font_name((long_face + ",16,0").c_str()).face, long_face) << "never cut";
    // A null name gives the same empty face as an empty one.
    EXPECT_EQ(parse_system_font_name(nullptr).face, "");
}

}  // namespace
