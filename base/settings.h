// The module's whole configuration: 37 integers read once at start-up from
// "config.ini", section "Client". Every subsystem reads the value it needs
// directly, at the moment it needs it.
#pragma once

#include <cstddef>
#include <cstdint>

class host_ini_file;

// Field order is the order in which the keys are read; each key is the
// field's name.
struct settings_block {
    int32_t use_stateblock = 0;
    int32_t min_stateblock_states_count = 5;
    int32_t treat_zero_texture_aspect_ratio_as_one = 0;
    int32_t avoid_color_conversion = 1;
    int32_t disable_fullscreen_ime = 0;
    int32_t antialias = 0;
    int32_t enable_multithreaded_d3d = 1;
    int32_t enable_32bits_color = 0;
    int32_t vertical_sync = 1;
    int32_t fullscreen_force_non_vertical_sync = 1;
    int32_t enable_background_loader = 1;
    int32_t media_guarantee_period = 60;
    int32_t enable_conditional_non_pow2 = 0;
    int32_t use_compressed_texture_format = 1;
    int32_t texture_mipmap_level = 0;
    int32_t ground_detail_level = 0;
    int32_t use_managed_texture_for_lockable_sprites = 0;
    int32_t max_char_size = 16;
    int32_t font_texture_size = 512;
    int32_t use_managed_texture_for_fonts = 0;
    int32_t max_batched_quad_count = 1000;
    int32_t preload_gpu_resources_on_batching = 0;
    int32_t enable_backface_culling = 0;
    int32_t show_statistics = 0;
    int32_t ground_alpha_bits = 1;
    int32_t model_alpha_test = 1;
    int32_t show_text_border = 1;
    int32_t clear_background = 0;
    int32_t tail_enable = 1;
    int32_t tail_interval = 10;
    int32_t tail_count = 10;
    int32_t word_wrap = 0;
    int32_t text_justification = 0;
    int32_t install_fonts = 0;
    int32_t clear_text_background = 0;
    int32_t english_message = 0;
    int32_t single_byte_char_set = 0;
};

constexpr size_t setting_count = 37;
static_assert(sizeof(settings_block) == setting_count * sizeof(int32_t), "settings are 37 packed integers");

struct setting_key {
    const char* key;
    int32_t settings_block::*field;
};

// The keys in reading order.
extern const setting_key setting_keys[setting_count];

extern settings_block settings;

// Total physical memory in bytes; asked only when the loader is off.
typedef uint64_t (*physical_memory_query)();

// Reads every key in order, passing the current value as the default so that
// a key the file lacks keeps what the setting holds. ini may be null.
void read_settings_from(host_ini_file* ini, const char* section, settings_block& values);

// The corrections made after every read, also when the file was missing.
void apply_settings_fixups(settings_block& values, physical_memory_query physical_memory);

// Opens file_name through the host's g_OpenIniFile, reads section into the
// process-wide settings and applies the fix-ups.
void read_settings(const char* file_name, const char* section, physical_memory_query physical_memory);
