/*
 * Fills the process-wide settings from the host's ini file. read_settings opens the file,
 * read_settings_from walks setting_keys and writes fields through member pointers, and
 * apply_settings_fixups then adjusts values that depend on each other. Whatever is not read keeps
 * its default, so a missing file still leaves every field set.
 */
#include "base/settings.h"

#include "base/host_file_access.h"
#include "include/host_file.h"

settings_block settings;

// Builds key text and member pointer from one token, so the two cannot drift apart.
#define VISTAL3_SETTING(name) {#name, &settings_block::name}
const setting_key setting_keys[setting_count] = {
    VISTAL3_SETTING(use_stateblock),
    VISTAL3_SETTING(min_stateblock_states_count),
    VISTAL3_SETTING(treat_zero_texture_aspect_ratio_as_one),
    VISTAL3_SETTING(avoid_color_conversion),
    VISTAL3_SETTING(disable_fullscreen_ime),
    VISTAL3_SETTING(antialias),
    VISTAL3_SETTING(enable_multithreaded_d3d),
    VISTAL3_SETTING(enable_32bits_color),
    VISTAL3_SETTING(vertical_sync),
    VISTAL3_SETTING(fullscreen_force_non_vertical_sync),
    VISTAL3_SETTING(enable_background_loader),
    VISTAL3_SETTING(media_guarantee_period),
    VISTAL3_SETTING(enable_conditional_non_pow2),
    VISTAL3_SETTING(use_compressed_texture_format),
    VISTAL3_SETTING(texture_mipmap_level),
    VISTAL3_SETTING(ground_detail_level),
    VISTAL3_SETTING(use_managed_texture_for_lockable_sprites),
    VISTAL3_SETTING(max_char_size),
    VISTAL3_SETTING(font_texture_size),
    VISTAL3_SETTING(use_managed_texture_for_fonts),
    VISTAL3_SETTING(max_batched_quad_count),
    VISTAL3_SETTING(preload_gpu_resources_on_batching),
    VISTAL3_SETTING(enable_backface_culling),
    VISTAL3_SETTING(show_statistics),
    VISTAL3_SETTING(ground_alpha_bits),
    VISTAL3_SETTING(model_alpha_test),
    VISTAL3_SETTING(show_text_border),
    VISTAL3_SETTING(clear_background),
    VISTAL3_SETTING(tail_enable),
    VISTAL3_SETTING(tail_interval),
    VISTAL3_SETTING(tail_count),
    VISTAL3_SETTING(word_wrap),
    VISTAL3_SETTING(text_justification),
    VISTAL3_SETTING(install_fonts),
    VISTAL3_SETTING(clear_text_background),
    VISTAL3_SETTING(english_message),
    VISTAL3_SETTING(single_byte_char_set),
};
#undef VISTAL3_SETTING

void read_settings_from(host_ini_file* ini, const char* section, settings_block& values)
{
    if (!ini)
        return;
    for (const setting_key& setting : setting_keys) {
        // A reference into values: the field is both the default passed in and the place the
        // result goes.
        int32_t& value = values.*setting.field;
        ini->get_int(section, setting.key, value, &value);
    }
}

// Run it once per read, because the doubling repeats: with the loader off and at least 360000000
// bytes of memory, a period of 60 becomes 120, and a second call would make it 240.
void apply_settings_fixups(settings_block& values, physical_memory_query physical_memory)
{
    if (values.enable_background_loader == 0)
        values.enable_multithreaded_d3d = 0;
    // Compared as unsigned, so 0 becomes 1 while -1 counts as 4294967295 and stays.
    if (static_cast<uint32_t>(values.min_stateblock_states_count) < 1)
        values.min_stateblock_states_count = 1;
    // Without a loader every load stalls the frame, so content is kept
    // longer on machines that can afford it.
    if (values.enable_background_loader == 0 && physical_memory && physical_memory() >= 360000000u)
        values.media_guarantee_period =
            static_cast<int32_t>(static_cast<uint32_t>(values.media_guarantee_period) * 2u);
    // With the defaults, ground_alpha_bits of 1 turns clear_background from 0 to 1, overriding a 0
    // in the file.
    if (values.ground_alpha_bits != 0)
        values.clear_background = 1;
}

void read_settings(const char* file_name, const char* section, physical_memory_query physical_memory)
{
    if (g_OpenIniFile) {
        if (host_ini_file* ini = g_OpenIniFile(file_name, 0, 0)) {
            read_settings_from(ini, section, settings);
            ini->close();
        }
    }
    apply_settings_fixups(settings, physical_memory);
}
