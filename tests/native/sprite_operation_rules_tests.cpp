// The value rules of the sprite operations: which render targets are ground
// sprites, the sizes a drawable sprite may have, its uv extent, the lockable
// format's preference order and what the info record holds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/settings.h"
#include "include/sprite_records.h"
#include "shell/sprite_operation_rules.h"
#include "sprite_font/drawable_sprite_sizes.h"

namespace {

// The settings are a global that the rules read, so they go back to their defaults before and
// after each test. Otherwise a level set by one test would reach the next and make the results
// depend on the order of running.
class sprite_rules : public ::testing::Test {
protected:
    void SetUp() override { settings = settings_block(); }
    void TearDown() override { settings = settings_block(); }
};

TEST_F(sprite_rules, ground_sprites_take_the_settings_and_keep_their_content)
{
    settings.ground_detail_level = 1;
    settings.ground_alpha_bits = 1;
    struct naming_case {
        const char* name;
        bool ground;
    };
    // The name must start with the marker, in this exact case and with its closing underscore;
    // what follows is free. A null name counts as an ordinary sprite.
    const naming_case cases[] = {
        {"_*PlaceGround*_", true},
        {"_*PlaceGround*_12_7", true},
        {"_*placeground*_12_7", false},
        {"_*PlaceGround*", false},
        {"x_*PlaceGround*_", false},
        {"", false},
        {nullptr, false},
    };
    for (const naming_case& c : cases) {
        const render_target_sprite_params p = render_target_params_for(c.name, 512, 256);
        const std::string what = c.name ? c.name : "(null)";
        EXPECT_EQ(p.width, 512u) << what;
        EXPECT_EQ(p.height, 256u) << what;
        EXPECT_EQ(p.mip_skip, c.ground ? 1u : 0u) << what;
        EXPECT_EQ(p.alpha_bits, 1u) << what;
        EXPECT_EQ(p.keep_content, c.ground ? 1 : 0) << what;
    }
    // With one alpha bit in the settings, as above, ground and plain sprites look alike in that
    // field. The values 2 and 8 tell a setting that was read from a fixed default.
    settings.ground_detail_level = 2;
    settings.ground_alpha_bits = 8;
    const render_target_sprite_params ground = render_target_params_for("_*PlaceGround*_a", 64, 64);
    EXPECT_EQ(ground.mip_skip, 2u);
    EXPECT_EQ(ground.alpha_bits, 8u);
    const render_target_sprite_params plain = render_target_params_for("plain", 64, 64);
    EXPECT_EQ(plain.mip_skip, 0u) << "only ground sprites read the settings";
    EXPECT_EQ(plain.alpha_bits, 1u);
}

TEST_F(sprite_rules, usable_sizes_and_uv_extent)
{
    EXPECT_TRUE(usable_sprite_size(1, 1));
    // The accepted range is 1 to INT32_MAX on both sides. The arguments are wider than 32 bits so
    // that a large size is refused as it is; narrowed first, 0xFFFFFFFF would become -1.
    EXPECT_TRUE(usable_sprite_size(INT32_MAX, 1));
    EXPECT_FALSE(usable_sprite_size(0, 10));
    EXPECT_FALSE(usable_sprite_size(10, 0));
    EXPECT_FALSE(usable_sprite_size(-1, 10));
    EXPECT_FALSE(usable_sprite_size(int64_t(INT32_MAX) + 1, 10));
    EXPECT_FALSE(usable_sprite_size(10, 0xFFFFFFFFll));

    struct extent_case {
        int32_t size[2], texture[2];
        float u, v;
    };
    // The extent is size over texture, 200/256 = 0.78125, as long as the texture holds the image
    // on both sides. In the 256 x 64 case one side is too small and both extents become 1,
    // although the width alone would fit. The 0 x 0 case must not divide.
    const extent_case cases[] = {
        {{200, 100}, {256, 128}, 0.78125f, 0.78125f},
        {{100, 50}, {128, 64}, 0.78125f, 0.78125f},
        {{128, 64}, {128, 64}, 1.0f, 1.0f},
        // Smaller than the image (halved, or the device's limit): the whole texture.
        {{200, 100}, {128, 64}, 1.0f, 1.0f},
        {{200, 100}, {256, 64}, 1.0f, 1.0f},
        {{0, 0}, {0, 0}, 1.0f, 1.0f},
    };
    for (const extent_case& c : cases) {
        float extent[2] = {-1, -1};
        single_image_uv_extent(c.size, c.texture, extent);
        EXPECT_FLOAT_EQ(extent[0], c.u) << c.size[0] << " in " << c.texture[0];
        EXPECT_FLOAT_EQ(extent[1], c.v) << c.size[1] << " in " << c.texture[1];
    }
}

TEST_F(sprite_rules, lockable_format_in_order_of_preference)
{
    struct format_case {
        std::vector<D3DFORMAT> offered;
        D3DFORMAT chosen;
    };
    // The result follows the rule's own order and not the order of the offered list: X1R5G5B5,
    // then A1R5G5B5, then R5G6B5.
    const format_case cases[] = {
        {{D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5}, D3DFMT_X1R5G5B5},
        {{D3DFMT_R5G6B5, D3DFMT_A1R5G5B5}, D3DFMT_A1R5G5B5},
        {{D3DFMT_A8R8G8B8, D3DFMT_R5G6B5}, D3DFMT_R5G6B5},
        {{D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_UNKNOWN},
        {{}, D3DFMT_UNKNOWN},
    };
    for (const format_case& c : cases)
        EXPECT_EQ(first_lockable_sprite_format(c.offered.data(), uint32_t(c.offered.size())), c.chosen);
    // A null list with a count of 3 must not be read.
    EXPECT_EQ(first_lockable_sprite_format(nullptr, 3), D3DFMT_UNKNOWN);
    EXPECT_EQ(lock_pixel_format_of(D3DFMT_R5G6B5), 2u);
    EXPECT_EQ(lock_pixel_format_of(D3DFMT_X1R5G5B5), 1u);
    EXPECT_EQ(lock_pixel_format_of(D3DFMT_A1R5G5B5), 1u);
}

TEST_F(sprite_rules, sprite_info_truncates_and_keeps_low_bits)
{
    const int32_t canvas[2] = {0x12345, 300};
    const int32_t anchor[2] = {-2, 7};
    // Integers keep their low 16 bits: 0x10003 frames give 3, a width of 0x12345 gives 0x2345 and
    // an anchor of -2 gives 0xFFFE.
    const sprite_info info = make_sprite_info(0x10003, 99.9f, canvas, anchor, 0xABCD1234u);
    EXPECT_EQ(info.frame_count, 3u);
    EXPECT_EQ(info.frame_interval, 99u) << "truncated, not rounded";
    EXPECT_EQ(info.canvas_width, 0x2345u);
    EXPECT_EQ(info.canvas_height, 300u);
    EXPECT_EQ(info.anchor_x, 0xFFFEu);
    EXPECT_EQ(info.anchor_y, 7u);
    EXPECT_EQ(info.info_word, 0x1234u);

    EXPECT_EQ(truncated_frame_interval(-1.5f), 0xFFFFu) << "towards zero: -1";
    // 65541.7 is cut to 65541, whose low 16 bits are 5.
    EXPECT_EQ(truncated_frame_interval(65536.0f + 5.7f), 5u);
    EXPECT_EQ(truncated_frame_interval(0.99f), 0u);
    // Converting a float that does not fit the integer type is undefined in C++, so infinity, NaN
    // and 1e30 have to be caught before the conversion; they give 0.
    EXPECT_EQ(truncated_frame_interval(std::numeric_limits<float>::infinity()), 0u);
    EXPECT_EQ(truncated_frame_interval(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(truncated_frame_interval(1e30f), 0u);
}

TEST(sprite_records, layouts_the_host_sees)
{
    // Seven 16-bit fields without padding. A field added, widened or moved in these records
    // changes what the host reads.
    EXPECT_EQ(sizeof(sprite_info), 14u);
    EXPECT_EQ(offsetof(sprite_lock_info, pitch), 8u);
    EXPECT_EQ(offsetof(sprite_lock_info, pixel_format), 12u);
    EXPECT_EQ(offsetof(sprite_lock_info, bits), 16u);
    EXPECT_EQ(offsetof(loaded_image, pixels), 8u);
}

}  // namespace
