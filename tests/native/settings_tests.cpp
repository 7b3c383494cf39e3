#include <gtest/gtest.h>

#include <cstring>

#include "base/settings.h"
#include "tests/support/fake_host_files.h"

namespace {

TEST(settings, keys_are_read_in_table_order_with_current_values_as_defaults)
{
    static const char* const expected_keys[setting_count] = {
        "use_stateblock", "min_stateblock_states_count", "treat_zero_texture_aspect_ratio_as_one",
        "avoid_color_conversion", "disable_fullscreen_ime", "antialias", "enable_multithreaded_d3d",
        "enable_32bits_color", "vertical_sync", "fullscreen_force_non_vertical_sync", "enable_background_loader",
        "media_guarantee_period", "enable_conditional_non_pow2", "use_compressed_texture_format",
        "texture_mipmap_level", "ground_detail_level", "use_managed_texture_for_lockable_sprites", "max_char_size",
        "font_texture_size", "use_managed_texture_for_fonts", "max_batched_quad_count",
        "preload_gpu_resources_on_batching", "enable_backface_culling", "show_statistics", "ground_alpha_bits",
        "model_alpha_test", "show_text_border", "clear_background", "tail_enable", "tail_interval", "tail_count",
        "word_wrap", "text_justification", "install_fonts", "clear_text_background", "english_message",
        "single_byte_char_set"};
    static const int32_t expected_defaults[setting_count] = {0, 5, 0, 1, 0, 0, 1, 0, 1, 1, 1, 60, 0,
                                                             1, 0, 0, 0, 16, 512, 0, 1000, 0, 0, 0, 1,
                                                             1, 1, 0, 1, 10, 10, 0, 0, 0, 0, 0, 0};
    settings_block values;
    recording_ini_file ini;
    read_settings_from(&ini, "Client", values);

    ASSERT_EQ(ini.lookups.size(), setting_count);
    for (size_t i = 0; i < setting_count; ++i) {
        EXPECT_EQ(ini.lookups[i].section, "Client");
        EXPECT_EQ(ini.lookups[i].key, expected_keys[i]) << "position " << i;
        EXPECT_EQ(ini.lookups[i].default_value, expected_defaults[i]) << expected_keys[i];
    }
}

TEST(settings, keys_in_the_file_replace_values_and_missing_keys_keep_them)
{
    settings_block values;
    values.tail_count = 77;  // left by an earlier run
    recording_ini_file ini;
    ini.values = {{"max_batched_quad_count", 250}, {"english_message", 1}, {"min_stateblock_states_count", -3}};
    read_settings_from(&ini, "Client", values);

    EXPECT_EQ(values.max_batched_quad_count, 250);
    EXPECT_EQ(values.english_message, 1);
    EXPECT_EQ(values.min_stateblock_states_count, -3);
    EXPECT_EQ(values.tail_count, 77);
    EXPECT_EQ(values.font_texture_size, 512);
}

uint64_t plenty_of_memory() { return 360000000u; }
uint64_t little_memory() { return 359999999u; }

struct fixup_case {
    const char* name;
    int32_t loader, multithreaded, min_states, period, ground_alpha, clear;
    physical_memory_query memory;
    int32_t want_multithreaded, want_min_states, want_period, want_clear;
};

TEST(settings, fixups)
{
    const fixup_case cases[] = {
        {"defaults", 1, 1, 5, 60, 1, 0, plenty_of_memory, 1, 5, 60, 1},
        {"no loader, much memory", 0, 1, 5, 60, 1, 0, plenty_of_memory, 0, 5, 120, 1},
        {"no loader, little memory", 0, 1, 5, 60, 1, 0, little_memory, 0, 5, 60, 1},
        {"zero state count", 1, 1, 0, 60, 1, 0, plenty_of_memory, 1, 1, 60, 1},
        {"negative state count is a large count", 1, 1, -1, 60, 1, 0, plenty_of_memory, 1, -1, 60, 1},
        {"no ground alpha keeps clear off", 1, 1, 5, 60, 0, 0, plenty_of_memory, 1, 5, 60, 0},
        {"doubling wraps in 32 bits", 0, 0, 5, 0x7FFFFFFF, 0, 0, plenty_of_memory, 0, 5, -2, 0},
    };
    for (const fixup_case& c : cases) {
        settings_block values;
        values.enable_background_loader = c.loader;
        values.enable_multithreaded_d3d = c.multithreaded;
        values.min_stateblock_states_count = c.min_states;
        values.media_guarantee_period = c.period;
        values.ground_alpha_bits = c.ground_alpha;
        values.clear_background = c.clear;
        apply_settings_fixups(values, c.memory);
        EXPECT_EQ(values.enable_multithreaded_d3d, c.want_multithreaded) << c.name;
        EXPECT_EQ(values.min_stateblock_states_count, c.want_min_states) << c.name;
        EXPECT_EQ(values.media_guarantee_period, c.want_period) << c.name;
        EXPECT_EQ(values.clear_background, c.want_clear) << c.name;
    }
}

TEST(settings, memory_is_only_asked_when_the_loader_is_off)
{
    static int asked;
    asked = 0;
    settings_block values;
    apply_settings_fixups(values, [] { return uint64_t(++asked); });
    EXPECT_EQ(asked, 0);
    values.enable_background_loader = 0;
    apply_settings_fixups(values, [] { return uint64_t(++asked); });
    EXPECT_EQ(asked, 1);
}

TEST(settings, a_missing_file_changes_nothing_but_the_fixups)
{
    settings_block values;
    const settings_block defaults;
    read_settings_from(nullptr, "Client", values);
    EXPECT_EQ(std::memcmp(&values, &defaults, sizeof(values)), 0);
}

}  // namespace
