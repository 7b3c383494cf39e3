/*
 * Checks how texture formats are rated, sorted and chosen, and how a source size is fitted to the
 * device's limits. Sorting puts the best match for the wanted alpha and colour bits first, and the
 * choice for the device keeps its winners in globals. Picking a format for one source then reads
 * those globals together with the settings and the device's caps. Tests that touch this shared
 * state set up what they read, and the settings are put back afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/settings.h"
#include "device/texture_formats.h"

namespace {

// Takes the list by value because sorting works in place, so one offered list can serve several
// calls. The list must not be empty, as front() needs an element.
D3DFORMAT first_of(std::vector<D3DFORMAT> list, uint32_t alpha, uint32_t color, bool compressed)
{
    sort_texture_formats(list.data(), static_cast<uint32_t>(list.size()), alpha, color, compressed);
    return list.front();
}

TEST(texture_formats, bits_and_dxt_numbers)
{
    EXPECT_EQ(format_color_bits(D3DFMT_A8R8G8B8), 8u);
    EXPECT_EQ(format_alpha_bits(D3DFMT_A8R8G8B8), 8u);
    EXPECT_EQ(format_color_bits(D3DFMT_R5G6B5), 5u);
    EXPECT_EQ(format_alpha_bits(D3DFMT_A1R5G5B5), 1u);
    EXPECT_EQ(format_alpha_bits(D3DFMT_A16B16G16R16), 16u);
    // Formats outside the usual colour layouts count as zero bits. DXT formats also report no
    // alpha bits, even DXT5, so code that needs to know about them has to ask dxt_number.
    EXPECT_EQ(format_color_bits(D3DFMT_G16R16), 0u);
    EXPECT_EQ(format_alpha_bits(D3DFMT_DXT5), 0u);
    EXPECT_EQ(format_alpha_bits(D3DFMT_L8), 0u);
    EXPECT_EQ(dxt_number(D3DFMT_DXT1), 1u);
    EXPECT_EQ(dxt_number(D3DFMT_DXT5), 5u);
    EXPECT_EQ(dxt_number(D3DFMT_A8R8G8B8), 0u);
}

TEST(texture_formats, ordering)
{
    const std::vector<D3DFORMAT> sixteen_bit = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_X4R4G4B4,
                                                D3DFMT_A4R4G4B4};
    // The nearest depth wins, not the deepest: A8R8G8B8 is offered too but loses to the exact
    // 4-bit match.
    EXPECT_EQ(first_of(sixteen_bit, 4, 4, false), D3DFMT_A4R4G4B4);
    EXPECT_EQ(first_of(sixteen_bit, 0, 4, false), D3DFMT_X4R4G4B4);
    EXPECT_EQ(first_of(sixteen_bit, 4, 4, true), D3DFMT_A4R4G4B4) << "no DXT offered: best plain format";

    // Nothing here reaches 8 bits. Four bits of alpha outweigh the fifth colour bit of A1R5G5B5,
    // which has a single alpha bit.
    EXPECT_EQ(first_of({D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5}, 8, 8, false), D3DFMT_A4R4G4B4);

    const std::vector<D3DFORMAT> with_dxt = {D3DFMT_A8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5,
                                             D3DFMT_X8R8G8B8};
    EXPECT_EQ(first_of(with_dxt, 8, 8, true), D3DFMT_DXT5);
    EXPECT_EQ(first_of(with_dxt, 0, 8, true), D3DFMT_DXT1);
    EXPECT_EQ(first_of(with_dxt, 8, 8, false), D3DFMT_A8R8G8B8);
    EXPECT_EQ(first_of({D3DFMT_DXT1, D3DFMT_DXT5}, 8, 8, false), D3DFMT_DXT5) << "only DXT offered";
}

TEST(texture_formats, the_four_choices)
{
    std::vector<D3DFORMAT> offered = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_DXT1, D3DFMT_DXT5};
    choose_texture_formats_from(offered.data(), static_cast<uint32_t>(offered.size()), true);
    EXPECT_EQ(compressed_alpha_texture_format, D3DFMT_DXT5);
    EXPECT_EQ(compressed_texture_format, D3DFMT_DXT1);
    EXPECT_EQ(alpha_texture_format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(plain_texture_format, D3DFMT_X8R8G8B8);

    // A null list of length zero is accepted. It clears the X8R8G8B8 left by the first call, and
    // the chosen flag is set although no format was found.
    choose_texture_formats_from(nullptr, 0, true);
    EXPECT_EQ(plain_texture_format, D3DFMT_UNKNOWN);
    EXPECT_TRUE(texture_formats_chosen);
}

TEST(texture_formats, picking_a_format_for_a_source)
{
    // The four globals are set by hand, so the result does not depend on which formats an earlier
    // test left behind.
    compressed_alpha_texture_format = D3DFMT_DXT5;
    compressed_texture_format = D3DFMT_DXT1;
    alpha_texture_format = D3DFMT_A8R8G8B8;
    plain_texture_format = D3DFMT_X8R8G8B8;
    const settings_block saved = settings;
    caps_summary conditional = {};
    conditional.texture_size_rule = texture_size_conditional_non_pow2;
    settings.use_compressed_texture_format = 1;
    settings.enable_conditional_non_pow2 = 1;
    const int32_t odd[2] = {300, 200};
    const int32_t even[2] = {256, 128};
    // 300x200 is not a power of two, so under the conditional rule the opaque source gets the
    // plain format instead of DXT1. 256x128 may be compressed.
    EXPECT_EQ(pick_texture_format_for(conditional, odd, D3DFMT_R8G8B8), D3DFMT_X8R8G8B8);
    EXPECT_EQ(pick_texture_format_for(conditional, even, D3DFMT_R8G8B8), D3DFMT_DXT1);
    // With no size given the format stays uncompressed, even though compression is switched on.
    EXPECT_EQ(pick_texture_format_for(conditional, nullptr, D3DFMT_A8R8G8B8), D3DFMT_A8R8G8B8);
    EXPECT_EQ(pick_texture_format_for(conditional, even, D3DFMT_A8R8G8B8), D3DFMT_DXT5);
    settings.use_compressed_texture_format = 0;
    EXPECT_EQ(pick_texture_format_for(conditional, even, D3DFMT_A4R4G4B4), D3DFMT_A8R8G8B8);

    // The compressed sources: DXT1 counts as opaque, DXT2 to DXT5 as having
    // alpha, compressed or not.
    for (int compressed : {0, 1}) {
        settings.use_compressed_texture_format = compressed;
        const D3DFORMAT with_alpha = compressed ? D3DFMT_DXT5 : D3DFMT_A8R8G8B8;
        const D3DFORMAT without = compressed ? D3DFMT_DXT1 : D3DFMT_X8R8G8B8;
        EXPECT_EQ(pick_texture_format_for(conditional, even, D3DFMT_DXT1), without) << compressed;
        for (D3DFORMAT source : {D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
            EXPECT_EQ(pick_texture_format_for(conditional, even, source), with_alpha)
                << "DXT" << dxt_number(source) << ", compression " << compressed;
    }
    // The checks above are EXPECTs, which carry on after a failure, so this line is still reached
    // and later tests see the old settings.
    settings = saved;
}

TEST(texture_formats, fitting_sizes)
{
    // One row of the table: the device's limits, the caller's options, the source size and the
    // size expected back. An aspect of 0 means no limit, and max applies to width and height
    // alike.
    struct fit_case {
        uint32_t rule, aspect, max;
        bool allow, compressed;
        uint32_t skip, in_w, in_h, want_w, want_h;
    };
    // Rule 2 rounds up to powers of two, rule 1 does so unless allow is set, and rule 0 keeps the
    // size. The aspect limit comes before the maximum: 1000x10 with aspect 4 grows to 1000x250,
    // then the width is cut to 512. Compressed sizes go up to multiples of 4, but down when the
    // maximum is in the way, as with 2046 to 2044. Skipping halves both sides and stops once the
    // smaller is 1, so 64x4 with skip 5 ends at 16x1.
    const fit_case cases[] = {
        {2, 0, 2048, false, false, 0, 300, 200, 512, 256},
        {2, 0, 2048, false, false, 0, 3000, 10, 2048, 16},
        {2, 8, 2048, false, false, 0, 512, 8, 512, 64},
        {2, 0, 2048, false, true, 0, 2, 1, 4, 4},
        {2, 0, 2048, false, false, 1, 256, 64, 128, 32},
        {2, 0, 2048, false, false, 5, 64, 4, 16, 1},
        {0, 0, 2048, false, true, 0, 100, 50, 100, 52},
        {1, 0, 2048, true, false, 0, 300, 200, 300, 200},
        {1, 0, 2048, false, false, 0, 300, 200, 512, 256},
        {0, 4, 2048, false, false, 0, 1000, 10, 1000, 250},
        {0, 4, 512, false, false, 0, 1000, 10, 512, 250},
        {0, 0, 2046, false, true, 0, 2046, 2045, 2044, 2044},
        {0, 0, 2048, false, true, 0, 2047, 2046, 2048, 2048},
        // Products that would wrap in 32 bits.
        {0, 0x10000, 0xFFFFFFFFu, false, false, 0, 0xFFFFFFF0u, 0x20000, 0xFFFFFFF0u, 0x20000},
        {2, 0, 0xFFFFFFFFu, false, false, 0, 0x90000000u, 1, 0x80000000u, 1},
    };
    for (const fit_case& c : cases) {
        caps_summary caps = {};
        caps.texture_size_rule = c.rule;
        caps.max_texture_aspect_ratio = c.aspect;
        caps.max_texture_width = caps.max_texture_height = c.max;
        const uint32_t in[2] = {c.in_w, c.in_h};
        uint32_t out[2] = {};
        fit_texture_size_for(caps, c.allow, c.compressed, c.skip, in, out);
        EXPECT_EQ(out[0], c.want_w) << c.in_w << "x" << c.in_h << " rule " << c.rule;
        EXPECT_EQ(out[1], c.want_h) << c.in_w << "x" << c.in_h << " rule " << c.rule;
    }
}

}  // namespace
