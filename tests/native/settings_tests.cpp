/*
 * Checks how settings are read from an INI file and then corrected to agree with each other. The
 * first tests drive the reading step and the correcting step separately, with a recording file and
 * fake memory queries. The later ones run both through the host's function for opening files,
 * which the fixture replaces with a fake. The values live in a global block whose current contents
 * serve as defaults for the next read, so tests that need a fresh start must reset it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/host_file_access.h"
#include "base/settings.h"
#include "tests/support/fake_host_files.h"

namespace {

TEST(settings, keys_are_read_in_table_order_with_current_values_as_defaults)
{
    // The two tables run in parallel: the twelfth key, media_guarantee_period, goes with the
    // twelfth default, 60. A setting added to the code needs an entry at the same position in
    // both.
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
    // A fresh block holds the built-in defaults, and those are what the reader should offer to the
    // file for each key.
    settings_block values;
    recording_ini_file ini;
    read_settings_from(&ini, "Client", values);

    // Asserted, because the loop indexes one lookup for each setting.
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
    // The -3 must arrive unchanged: this step only reads, and the corrections are a separate call.
    ini.values = {{"max_batched_quad_count", 250}, {"english_message", 1}, {"min_stateblock_states_count", -3}};
    read_settings_from(&ini, "Client", values);

    EXPECT_EQ(values.max_batched_quad_count, 250);
    EXPECT_EQ(values.english_message, 1);
    EXPECT_EQ(values.min_stateblock_states_count, -3);
    // The file has no tail_count, so the value from before the read survives, not the built-in 10.
    EXPECT_EQ(values.tail_count, 77);
    EXPECT_EQ(values.font_texture_size, 512);
}

// These two amounts lie on either side of the limit: 360000000 bytes is the smallest that counts
// as large, and one byte less counts as small.
uint64_t plenty_of_memory() { return 360000000u; }
uint64_t little_memory() { return 359999999u; }

// The values before the memory query go into the block, and those after it are expected once the
// corrections have run.
struct fixup_case {
    const char* name;
    int32_t loader, multithreaded, min_states, period, ground_alpha, clear;
    physical_memory_query memory;
    int32_t want_multithreaded, want_min_states, want_period, want_clear;
};

TEST(settings, fixups)
{
    // With the loader off, multithreading goes off too, and on a large machine the period doubles
    // from 60 to 120. A state count of 0 is raised to 1, but -1 stays because as an unsigned
    // number it is far above 1. Doubling 0x7FFFFFFF gives 0xFFFFFFFE, which reads as -2 in 32
    // signed bits.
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
    // Being static, the counter can be changed by the lambdas without a capture. It is set to zero
    // separately so that repeating the test in one process starts afresh.
    static int asked;
    asked = 0;
    settings_block values;
    // The default block has the loader on, so the query must not run at all.
    apply_settings_fixups(values, [] { return uint64_t(++asked); });
    EXPECT_EQ(asked, 0);
    values.enable_background_loader = 0;
    apply_settings_fixups(values, [] { return uint64_t(++asked); });
    EXPECT_EQ(asked, 1);
}

// read_settings through the host's INI reader: config_file stands for
// "config.ini" (null: the host has no such file).
recording_ini_file* config_file = nullptr;
std::string opened_name;
int opened = 0;
// Takes the place of the host's open function. The name is copied into a string, with null
// recorded as empty, so it can be checked after the read.
host_ini_file* VISTAL3_CDECL open_config(const char* name, uint32_t, uint32_t)
{
    opened_name = name ? name : "";
    ++opened;
    return config_file;
}

// This is 8 GiB, whose low 32 bits are all zero. Code that cut the amount to 32 bits would see 0
// and treat the machine as small.
uint64_t above_32_bits() { return 0x200000000ull; }

class settings_from_the_host : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The block is global and is reset both before and after, so values cannot pass between
        // these tests and others.
        settings = settings_block();
        g_OpenIniFile = open_config;
        config_file = nullptr;
        opened_name.clear();
        opened = 0;
    }
    void TearDown() override
    {
        g_OpenIniFile = nullptr;
        config_file = nullptr;
        settings = settings_block();
    }
};

// Names the fields of a settings block that differ from `want`.
std::string differences(const settings_block& got, const settings_block& want)
{
    // An empty result means the blocks agree. Otherwise a failure shows each differing field, such
    // as " clear_background=0 (want 1)".
    std::string out;
    for (const setting_key& setting : setting_keys)
        if (got.*setting.field != want.*setting.field)
            out += std::string(" ") + setting.key + "=" + std::to_string(got.*setting.field) + " (want " +
                   std::to_string(want.*setting.field) + ")";
    return out;
}

TEST_F(settings_from_the_host, every_read_ends_with_the_fixups)
{
    typedef std::vector<std::pair<std::string, int32_t>> keys;
    struct read_case {
        const char* name;
        bool file_exists;
        keys file;
        physical_memory_query memory;
        keys want;  // every setting not named here keeps its default
    };
    // Ground alpha is 1 by default, which is why most rows expect clear_background to become 1. A
    // period of 45 in the file is doubled to 90, so the correction works on the value read and not
    // on the built-in 60. Only rows that set ground alpha to 0 show whether the file's own choice
    // about clearing is kept.
    const read_case cases[] = {
        {"no file: ground alpha turns clearing on", false, {}, plenty_of_memory, {{"clear_background", 1}}},
        {"an empty file", true, {}, plenty_of_memory, {{"clear_background", 1}}},
        {"no loader on a large machine", true, {{"enable_background_loader", 0}}, plenty_of_memory,
         {{"enable_background_loader", 0}, {"enable_multithreaded_d3d", 0}, {"media_guarantee_period", 120},
          {"clear_background", 1}}},
        {"no loader on a small machine", true, {{"enable_background_loader", 0}}, little_memory,
         {{"enable_background_loader", 0}, {"enable_multithreaded_d3d", 0}, {"clear_background", 1}}},
        {"memory beyond 32 bits counts as large", true, {{"enable_background_loader", 0}}, above_32_bits,
         {{"enable_background_loader", 0}, {"enable_multithreaded_d3d", 0}, {"media_guarantee_period", 120},
          {"clear_background", 1}}},
        {"no loader overrides a multithreaded device in the file", true,
         {{"enable_background_loader", 0}, {"enable_multithreaded_d3d", 1}, {"media_guarantee_period", 45}},
         plenty_of_memory,
         {{"enable_background_loader", 0}, {"enable_multithreaded_d3d", 0}, {"media_guarantee_period", 90},
          {"clear_background", 1}}},
        {"the loader on leaves the period alone", true, {{"media_guarantee_period", 45}}, plenty_of_memory,
         {{"media_guarantee_period", 45}, {"clear_background", 1}}},
        {"the doubling wraps in 32 bits", true, {{"enable_background_loader", 0}, {"media_guarantee_period", 0x7FFFFFFF}},
         plenty_of_memory,
         {{"enable_background_loader", 0}, {"enable_multithreaded_d3d", 0}, {"media_guarantee_period", -2},
          {"clear_background", 1}}},
        {"a state count of 0 becomes 1", true, {{"min_stateblock_states_count", 0}}, plenty_of_memory,
         {{"min_stateblock_states_count", 1}, {"clear_background", 1}}},
        {"a negative state count is a large count", true, {{"min_stateblock_states_count", -3}}, plenty_of_memory,
         {{"min_stateblock_states_count", -3}, {"clear_background", 1}}},
        {"no ground alpha and no clearing", true, {{"ground_alpha_bits", 0}, {"clear_background", 0}},
         plenty_of_memory, {{"ground_alpha_bits", 0}}},
        {"no ground alpha keeps clearing asked for", true, {{"ground_alpha_bits", 0}, {"clear_background", 1}},
         plenty_of_memory, {{"ground_alpha_bits", 0}, {"clear_background", 1}}},
        {"any ground alpha turns clearing on", true, {{"ground_alpha_bits", 8}, {"clear_background", 0}},
         plenty_of_memory, {{"ground_alpha_bits", 8}, {"clear_background", 1}}},
        {"the text border setting changes nothing else", true, {{"show_text_border", 0}}, plenty_of_memory,
         {{"show_text_border", 0}, {"clear_background", 1}}},
    };
    for (const read_case& c : cases) {
        // Without this reset, a row would inherit the corrected values of the row before it, since
        // they are the defaults for keys its file lacks.
        settings = settings_block();
        recording_ini_file file;
        file.values = c.file;
        // The fake open function returns this pointer, so it has to be set before the read, and
        // anew for each row because the file object lives for one pass only.
        config_file = c.file_exists ? &file : nullptr;
        opened = 0;
        read_settings("config.ini", "Client", c.memory);

        EXPECT_EQ(opened, 1) << c.name;
        EXPECT_EQ(opened_name, "config.ini") << c.name;
        // A file that was opened must be closed exactly once. When opening returns null, the
        // recording object must stay untouched.
        EXPECT_EQ(file.close_calls, c.file_exists ? 1 : 0) << c.name;
        EXPECT_EQ(file.lookups.size(), c.file_exists ? setting_count : 0u) << c.name;
        // Expectations start from the defaults, so a setting that changes without being named in
        // the row is reported as well.
        settings_block want;
        for (const auto& value : c.want) {
            // A misspelt key in a row would otherwise set no field and its expectation would
            // vanish unnoticed.
            bool known = false;
            for (const setting_key& setting : setting_keys)
                if (value.first == setting.key) {
                    want.*setting.field = value.second;
                    known = true;
                }
            ASSERT_TRUE(known) << value.first;
        }
        EXPECT_EQ(differences(settings, want), "") << c.name;
    }
}

TEST_F(settings_from_the_host, a_later_start_up_fixes_up_the_values_left_by_the_last)
{
    recording_ini_file file;
    file.values = {{"enable_background_loader", 0}};
    config_file = &file;
    // Each read offers the current period as the default and then doubles it, so the built-in 60
    // becomes 120, 240 and 480. The block is deliberately not reset between the passes.
    const int32_t periods[] = {120, 240, 480};
    for (int32_t want : periods) {
        read_settings("config.ini", "Client", plenty_of_memory);
        EXPECT_EQ(settings.media_guarantee_period, want) << "the file has no period: the last one doubles";
    }
    EXPECT_EQ(settings.enable_multithreaded_d3d, 0);
}

}  // namespace
