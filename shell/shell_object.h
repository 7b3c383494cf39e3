// The one implementation of shell_t, a static object.
#pragma once

#include <map>

#include "include/shell.h"
#include "render/text_technique.h"

// Declared but not defined here, which is enough because the class only passes pointers to it.
struct text_position;

// Overrides with an inline body ignore their inputs and give a fixed answer, whatever state the
// shell is in; the others are defined outside the class. State kept between calls sits in the
// public fields, while the zoom is read through a static method and so does not belong to one
// object.
class _shell_t final : public shell_t {
public:
    void shutdown() override;
    bool initialize(HWND window, uint32_t width, uint32_t height, bool fullscreen) override;
    bool set_display_mode(uint32_t width, uint32_t height, bool fullscreen, bool keep_window) override;
    uint32_t reserved_3() override { return 0; }
    bool register_font(const char* name, int32_t charset, int32_t size) override;
    void draw_text(int32_t size, const char* text, int32_t length, int32_t x, int32_t y, uint32_t fill_colour,
                   int32_t wrap_width, int32_t z, uint32_t border_colour) override;
    uint32_t draw_text_ex(int32_t size, const text_draw_params* params, const char* text, int32_t length,
                          int32_t wrap_width) override;
    uint32_t reserved_7(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    void reserved_8(uint32_t) override {}
    media_handle create_sprite(const char* name, uint32_t width, uint32_t height, uint32_t type) override;
    void reserved_10(uint32_t) override {}
    void reserved_11() override {}
    void* lock_sprite(const char* name, sprite_lock_info* out) override;
    void unlock_sprite(const char* name, uint32_t ignored) override;
    bool get_sprite_info(const char* name, sprite_info* out, uint32_t image_type) override;
    // read_frame_info, which takes the same arguments, writes two integers through each out
    // pointer, so both must point at arrays of at least two.
    bool get_frame_info(const char* name, int32_t frame, int32_t* offset_out, int32_t* size_out,
                        uint32_t image_type) override;
    int32_t get_pixel_alpha(const char* name, int32_t frame, int32_t x, int32_t y, uint32_t image_type) override;
    uint32_t reserved_17(uint32_t, uint32_t, uint32_t) override { return 0; }
    void reserved_18(uint32_t, uint32_t) override {}
    void draw_primitives(int32_t count, const void* items, uint32_t kind, bool screen) override;
    // The target can be given by handle, through cached_handle or by name; draw_into_sprite tries
    // them in that order.
    void draw_to_sprite(int32_t count, const void* items, uint32_t kind_and_flags, const char* name,
                        media_handle handle, media_handle* cached_handle, uint32_t ignored) override;
    void clear_render_target(uint32_t ignored, media_handle handle, uint32_t ignored_too) override;
    // Reports success and stores 1 through the last argument; a null pointer there is allowed.
    bool reserved_22(uint32_t, uint32_t, uint32_t, uint32_t* out) override
    {
        if (out)
            *out = 1;
        return true;
    }
    void set_camera(int32_t x, int32_t y, int32_t z, int32_t zoom_delta) override;
    void reserved_24(uint32_t, uint32_t) override {}
    bool reserved_25(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
    bool begin_frame(uint32_t, uint32_t) override;
    void end_frame() override;
    void reserved_28(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void screen_to_scene(int32_t* x, int32_t* y, int32_t height) override;
    uint32_t set_icon_drawer(icon_drawer* drawer) override;
    uint32_t reserved_31(uint32_t) override { return 0; }
    bool save_screenshot(const char* file_name, uint32_t format, uint32_t quality) override;
    uint32_t get_option(uint32_t option, void* out, uint32_t ignored) override;
    uint32_t set_option(uint32_t option, uintptr_t value, uint32_t ignored) override;
    space_obj_shell_t* create_space_object(uint32_t kind, const char* name, uint32_t, uint32_t) override;
    effect_instance_shell_t* create_effect_instance(const char* effect_name) override;
    uint32_t reserved_37(uint32_t) override { return 0; }
    loaded_image* load_image(const char* file_name, uint32_t ignored) override;
    void reserved_39(uint32_t) override {}
    // A block built by load_image_pixels comes from std::malloc, so it has to go back through
    // std::free and not delete.
    void free_image(loaded_image* image) override;
    // Answers 1, unlike the other reserved calls that return a number, which answer 0.
    uint32_t reserved_41(uint32_t, uint32_t, uint32_t) override { return 1; }

    // True between a successful initialize and shutdown.
    bool running() const { return running_; }

    uint32_t saved_window_style = 0;
    bool device_lost = false;
    // Holds at most one handle per key. Indexing with an unknown key would insert an empty handle,
    // so a look-up that must not add entries needs find.
    std::map<int32_t, media_handle> fonts;
    float focus[3] = {0.0f, 0.0f, 0.0f};
    // Both view extents are zero until something sets them, so code that divides by them depends
    // on that having happened.
    float view_width = 0.0f;
    float view_height = 0.0f;

    // The camera's zoom as the last set_camera left it.
    static int32_t zoom();

private:
    // The pixel a text position stands for: screen pixels at screen_z, else
    // the scene point projected (and the text centred on it).
    static bool text_position_of(int32_t x, int32_t y, int32_t z, text_position* out);

    // The start-up sequence proper; initialize guards it.
    bool start_up(HWND window, uint32_t width, uint32_t height, bool fullscreen);

    // Private so that code outside the class can read the state through running() but cannot
    // change it.
    bool running_ = false;
};

// The fonts map is constructed at run time, and the order of such construction across source files
// is not fixed, so initialisers of other static objects must not rely on this one.
extern _shell_t the_shell;
