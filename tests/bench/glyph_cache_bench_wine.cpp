// Glyph-cache misses under Wine: how many glyphs a font rasterises and
// uploads per second while GBK text fills its empty cache, and how long one
// full turnover takes (every cell reused once for a new glyph, batch by
// batch as text would ask). System fonts are measured with both ways of
// reading a drawn glyph (a GetPixel per pixel, one GetDIBits), which must
// give the same texels; a generated bitmap font is measured beside them.
// Run by hand: it prints its table and asserts nothing but the equality.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/gpu.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/win32_seams.h"
#include "shell/shell_object.h"
#include "sprite_font/font_media.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/test_window.h"
#include "tools/bitmap_font_fixtures.h"

namespace {

typedef std::chrono::steady_clock clock_type;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Hanzi of GB2312's first level (leads 0xB0-0xD7, trails 0xA1-0xFE): every
// code is a real glyph of a CJK face.
std::vector<uint16_t> gbk_hanzi(size_t count, size_t skip)
{
    std::vector<uint16_t> out;
    for (uint32_t lead = 0xB0; lead <= 0xF7; ++lead)
        for (uint32_t trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9)
                continue;
            if (skip) {
                --skip;
                continue;
            }
            if (out.size() == count)
                return out;
            out.push_back(uint16_t(lead | trail << 8));
        }
    return out;
}

struct measurement {
    uint32_t cells = 0;
    double fill_seconds = 0;      // the empty cache filled, one glyph per cell
    double turnover_seconds = 0;  // every cell reused once
    uint32_t batches = 0;         // texture requests of the turnover
    std::vector<uint8_t> texels;  // the texture after the fill
};

// Asks for codes in batches of at most `batch` glyphs (100 here, a few text
// commands), taking the texture when a batch is full or the cache refuses.
uint32_t draw_codes(font_t* font, const std::vector<uint16_t>& codes, size_t batch)
{
    uint32_t requests = 0;
    size_t in_batch = 0;
    float uv0[2], uv1[2];
    for (uint16_t code : codes) {
        const int32_t size[2] = {font->get_advance(code), font->get_line_height()};
        if (!font->get_glyph_cell(code, size, uv0, uv1) || in_batch == batch) {
            font->get_texture();
            ++requests;
            in_batch = 0;
            font->get_glyph_cell(code, size, uv0, uv1);
        }
        ++in_batch;
    }
    font->get_texture();
    return requests + 1;
}

std::vector<uint8_t> texture_bytes(IDirect3DTexture9* texture, uint32_t height)
{
    std::vector<uint8_t> out;
    D3DSURFACE_DESC description = {};
    texture->GetLevelDesc(0, &description);
    const uint32_t row = description.Width * (description.Format == D3DFMT_A8 ? 1 : 2);
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return out;
    for (uint32_t y = 0; y < height; ++y)
        out.insert(out.end(), static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                   static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + row);
    texture->UnlockRect(0);
    return out;
}

measurement measure(media_handle handle)
{
    measurement best;
    best.fill_seconds = best.turnover_seconds = 1e30;
    for (int round = 0; round < 5; ++round) {
        auto* media = static_cast<font_media_t*>(media_table[handle].media);
        media->unload();
        media->state = task_state_idle;
        void* out = nullptr;
        acquire_media(handle, true, &out);
        font_t* font = static_cast<font_t*>(out);
        if (!font)
            return best;
        const uint32_t cells =
            (media->texture_size[0] / uint32_t(media->cell_width)) * (media->texture_size[1] / uint32_t(media->cell_height));
        const std::vector<uint16_t> fill = gbk_hanzi(cells, 0);
        const std::vector<uint16_t> turnover = gbk_hanzi(cells, cells);
        clock_type::time_point start = clock_type::now();
        draw_codes(font, fill, 100);
        const double fill_seconds = seconds_since(start);
        std::vector<uint8_t> texels = texture_bytes(media->managed_texture ? media->managed_texture : media->system_texture,
                                                    media->texture_size[1]);
        start = clock_type::now();
        const uint32_t batches = draw_codes(font, turnover, 100);
        const double turnover_seconds = seconds_since(start);
        best.cells = cells;
        best.batches = batches;
        best.fill_seconds = std::min(best.fill_seconds, fill_seconds);
        best.turnover_seconds = std::min(best.turnover_seconds, turnover_seconds);
        best.texels = texels;
    }
    return best;
}

void report(const char* what, const measurement& m)
{
    std::printf("%-34s %5u cells  fill %8.2f ms  %9.0f glyphs/s  turnover %8.2f ms (%u texture requests)  "
                "%6.2f us/glyph\n",
                what, m.cells, m.fill_seconds * 1e3, m.cells / m.fill_seconds, m.turnover_seconds * 1e3, m.batches,
                m.turnover_seconds * 1e6 / std::max<uint32_t>(m.cells, 1));
}

}  // namespace

int main()
{
    host_root root;
    if (!root.ready()) {
        std::printf("glyph bench: engine.dll is missing\n");
        return 1;
    }
    // A bitmap font of 16 x 16 glyphs for the whole first level of hanzi.
    std::vector<coded_glyph> table;
    for (const coded_glyph& g : gbk_code_table())
        if ((g.code & 0xFF) >= 0xB0 && (g.code & 0xFF) <= 0xF7 && (g.code >> 8) >= 0xA1)
            table.push_back(g);
    root.folder.write("bench.fnt", build_bitmap_font_file(coded_bitmap_font(16, 16, table)));
    win32.get_proc_address = get_proc_address_through_double;
    test_window window(64, 64, false);
    int status = 0;
    for (int managed : {0, 1}) {
        root.folder.write("config.ini", "[Client]\nenable_background_loader=0\nuse_managed_texture_for_fonts=" +
                                            std::to_string(managed) + "\n");
        settings = settings_block();
        if (!CreateVistalShell()->initialize(window.handle(), 64, 64, false)) {
            std::printf("glyph bench: no device\n");
            return 1;
        }
        std::printf("%s, %s texels, 512 x 512 texture\n",
                    managed ? "managed texture" : "system-memory texture with a default-pool copy",
                    font_texture_format == D3DFMT_A8 ? "A8" : "A4R4G4B4");
        font_kind system = font_kind_system, file = font_kind_file_gbk;
        const media_handle system_font =
            find_or_create_media(font_media_type, "NoSuchFace,16,134", reinterpret_cast<uintptr_t>(&system));
        const media_handle file_font = find_or_create_media(font_media_type, "bench.fnt", reinterpret_cast<uintptr_t>(&file));
        system_glyph_reading = gdi_pixel_reading::get_pixel;
        const measurement per_pixel = measure(system_font);
        report("system font 16 px, GetPixel", per_pixel);
        system_glyph_reading = gdi_pixel_reading::bits;
        const measurement bits = measure(system_font);
        report("system font 16 px, one GetDIBits", bits);
        const bool equal = !bits.texels.empty() && bits.texels == per_pixel.texels;
        std::printf("%-34s %s\n", "  texels of both readings", equal ? "equal" : "DIFFER");
        if (!equal)
            status = 1;
        report("bitmap font file 16 x 16", measure(file_font));
        the_shell.shutdown();
    }
    return status;
}
