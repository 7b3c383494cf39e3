/*
 * Registers a media type whose media look their name up in a global map of descriptions and build
 * a font with a real texture from it. The description is copied in read and the font is made in
 * finish, so a test has to fill the map before the media loads. The font hands out cells through
 * get_glyph_cell and leaves new ones pending until get_texture paints them with fake_glyph_texel
 * and ends the batch. What happened is written to the record and kind maps under the same name for
 * the test to inspect.
 */
#include "tests/win/fake_fonts.h"

#include <memory>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "media/media_table.h"
#include "sprite_font/font.h"

std::map<std::string, fake_font_description> fake_font_descriptions;
std::map<std::string, fake_font_record> fake_font_records;
std::map<std::string, uintptr_t> fake_font_kinds;

int fake_glyph_texel(uint16_t code, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x < 1 || y < 1 || x > width - 2 || y > height - 2)
        return 0;
    if (x == 1 || y == 1 || x == width - 2 || y == height - 2)
        return 2;
    // A width of 8 leaves body columns 2 to 5, so code 65 marks column 2 + 65 % 4 = 3. The width
    // must be more than 4, or the remainder has a zero divisor.
    return x == 2 + code % (width - 4) ? 2 : 1;
}

namespace {

uint32_t power_of_two_at_least(int32_t value)
{
    // 96 gives 128, 64 stays 64, and 0 gives 1.
    uint32_t p = 1;
    while (p < uint32_t(value))
        p <<= 1;
    return p;
}

class fake_font final : public font_t {
public:
    fake_font(const fake_font_description& d, fake_font_record& record)
        : d_(d), record_(record), cells_(size_t(d.columns) * d.rows)
    {
        texture_width_ = power_of_two_at_least(d.columns * d.cell_width);
        texture_height_ = power_of_two_at_least(d.rows * d.cell_height);
    }
    ~fake_font()
    {
        if (texture_)
            texture_->Release();
    }

    bool make_texture()
    {
        if (!current_gpu->create_texture(texture_width_, texture_height_, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         &texture_))
            return false;
        D3DLOCKED_RECT locked;
        if (FAILED(texture_->LockRect(0, &locked, nullptr, 0)))
            return false;
        for (uint32_t y = 0; y < texture_height_; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (uint32_t x = 0; x < texture_width_; ++x)
                row[x] = 0x80000000u;  // neither body nor border
        }
        texture_->UnlockRect(0);
        return true;
    }

    int32_t get_line_height() override { return d_.cell_height; }
    int32_t get_advance(uint16_t) override { return d_.cell_width; }

    bool get_glyph_cell(uint16_t code, const int32_t*, float uv0[2], float uv1[2]) override
    {
        // The cell count itself stands for "no cell found", both here and in the search for a cell
        // to reuse.
        size_t cell = cells_.size();
        for (size_t i = 0; i < cells_.size(); ++i)
            if (cells_[i].used && cells_[i].code == code)
                cell = i;
        if (cell == cells_.size()) {
            // The least recently used cell outside the batch.
            for (size_t i = 0; i < cells_.size(); ++i)
                if (!cells_[i].in_batch && (cell == cells_.size() || cells_[i].last_use < cells_[cell].last_use))
                    cell = i;
            // The whole cache belongs to the current batch. The caller has to end it with
            // get_texture before this code can get a cell.
            if (cell == cells_.size())
                return false;
            cells_[cell].used = true;
            cells_[cell].code = code;
            cells_[cell].pending = true;
            // A code that lost its cell and is asked for again is listed again, so the list shows
            // evictions too.
            record_.uploaded.push_back(code);
        }
        cells_[cell].in_batch = true;
        // The clock is raised before it is stored, so a used cell has at least 1 and unused cells,
        // still at 0, are taken first, lowest index first.
        cells_[cell].last_use = ++clock_;
        // With 8 columns of 8 x 12 cells, cell 10 is column 2, row 1, and its corner is at 16, 12.
        const int32_t cx = int32_t(cell % size_t(d_.columns)) * d_.cell_width;
        const int32_t cy = int32_t(cell / size_t(d_.columns)) * d_.cell_height;
        uv0[0] = float(cx) / float(texture_width_);
        uv0[1] = float(cy) / float(texture_height_);
        uv1[0] = float(cx + d_.cell_width) / float(texture_width_);
        uv1[1] = float(cy + d_.cell_height) / float(texture_height_);
        return true;
    }

    IDirect3DTexture9* get_texture() override
    {
        ++record_.batches;
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(texture_->LockRect(0, &locked, nullptr, 0))) {
            for (size_t i = 0; i < cells_.size(); ++i) {
                if (!cells_[i].pending)
                    continue;
                const int32_t cx = int32_t(i % size_t(d_.columns)) * d_.cell_width;
                const int32_t cy = int32_t(i / size_t(d_.columns)) * d_.cell_height;
                for (int32_t y = 0; y < d_.cell_height; ++y) {
                    auto* row =
                        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + (cy + y) * locked.Pitch);
                    for (int32_t x = 0; x < d_.cell_width; ++x) {
                        const int t = fake_glyph_texel(cells_[i].code, x, y, d_.cell_width, d_.cell_height);
                        row[cx + x] = t == 1 ? 0xFFFFFFFFu : t == 2 ? 0x00FFFFFFu : 0x80000000u;
                    }
                }
                // Cleared only under a successful lock, so a glyph that could not be painted waits
                // for the next call.
                cells_[i].pending = false;
            }
            texture_->UnlockRect(0);
        }
        // The batch ends even when the lock failed, which frees its cells for reuse.
        for (cell_state& c : cells_)
            c.in_batch = false;
        return d_.no_texture ? nullptr : texture_;
    }

private:
    struct cell_state {
        bool used = false, in_batch = false, pending = false;
        uint16_t code = 0;
        uint64_t last_use = 0;
    };
    fake_font_description d_;
    // Refers to an entry of fake_font_records, which must not be erased while the font lives;
    // adding other names does not move it.
    fake_font_record& record_;
    std::vector<cell_state> cells_;
    uint32_t texture_width_ = 0, texture_height_ = 0;
    uint64_t clock_ = 0;
    IDirect3DTexture9* texture_ = nullptr;
};

class fake_font_media final : public media_t {
public:
    explicit fake_font_media(const char* name) : name_(name) {}

    void read() override
    {
        const auto found = fake_font_descriptions.find(name_);
        if (found != fake_font_descriptions.end())
            description_ = std::make_unique<fake_font_description>(found->second);
    }
    void parse() override {}
    void create_device_objects() override {}
    void finish() override
    {
        fake_font_record& record = fake_font_records[name_];
        ++record.loads;
        if (!description_)
            return;
        font_ = std::make_unique<fake_font>(*description_, record);
        // A font without its texture is dropped at once, so get_interface gives null and
        // get_texture is not reached with a null texture_.
        if (!font_->make_texture())
            unload();
    }
    void unload() override
    {
        font_.reset();
        description_.reset();
    }
    void destroy() override { delete this; }
    // The pointer is turned into font_t before it becomes void, because the caller casts it back
    // to that base and not to the fake.
    void* get_interface() override { return font_ ? static_cast<font_t*>(font_.get()) : nullptr; }
    void on_device_lost() override {}

private:
    std::string name_;
    std::unique_ptr<fake_font_description> description_;
    std::unique_ptr<fake_font> font_;
};

media_t* create_fake_font_media(const char* name, uintptr_t kind)
{
    // The kind comes by pointer, as the real font type takes it.
    fake_font_kinds[name] = kind ? *reinterpret_cast<const uint32_t*>(kind) : 0xFFFFFFFFu;
    return new fake_font_media(name);
}

}  // namespace

uint32_t register_fake_font_type()
{
    return register_media_type(return_true, create_fake_font_media, do_nothing);
}
