// The module's whole interface to the host. The host calls these operations
// by slot, possibly from code built by another compiler, so their order and
// argument counts never change, and there is no virtual destructor: the
// object is static and the host never deletes it.
#pragma once

#include <windows.h>

#include <cstdint>

// A 32-bit number rather than a pointer, so it fits the handle field of picture_primitive in 32-
// and 64-bit builds alike; zero there means the name is still to be resolved.
typedef uint32_t media_handle;

// Passed only by pointer here, so declarations are enough; code that calls an object's operations
// must include that class's own header.
struct text_draw_params;
struct sprite_lock_info;
struct sprite_info;
struct loaded_image;
class space_obj_shell_t;
class effect_instance_shell_t;
class icon_drawer;

enum shell_option : uint32_t {
    shell_option_display_mode = 13,
    shell_option_trails = 100,
};

// The record exchanged by shell_option_display_mode.
struct display_mode_option {
    // 32 bits wide, unlike the bool taken by initialize, so the record is three equal fields, 12
    // bytes without padding.
    int32_t fullscreen;
    int32_t width;
    int32_t height;
};

// Each operation needs a name of its own: Microsoft's compiler groups overloaded virtual functions
// together in the table, which would upset the slot numbers.
class shell_t {
public:
    virtual void shutdown() = 0;                                                            // 0
    virtual bool initialize(HWND window, uint32_t width, uint32_t height, bool fullscreen) = 0;  // 1
    virtual bool set_display_mode(uint32_t width, uint32_t height, bool fullscreen, bool keep_window) = 0;  // 2
    virtual uint32_t reserved_3() = 0;                                                      // 3
    virtual bool register_font(const char* name, int32_t charset, int32_t size) = 0;        // 4
    virtual void draw_text(int32_t size, const char* text, int32_t length, int32_t x, int32_t y,
                           uint32_t fill_colour, int32_t wrap_width, int32_t z, uint32_t border_colour) = 0;  // 5
    virtual uint32_t draw_text_ex(int32_t size, const text_draw_params* params, const char* text,
                                  int32_t length, int32_t wrap_width) = 0;                  // 6
    // In 32-bit Windows builds a member function removes its own stack arguments, so a placeholder
    // must take exactly what the caller pushes, here seven words or 28 bytes. One parameter fewer
    // would leave the stack pointer off by four.
    virtual uint32_t reserved_7(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = 0;  // 7
    virtual void reserved_8(uint32_t) = 0;                                                  // 8
    virtual media_handle create_sprite(const char* name, uint32_t width, uint32_t height, uint32_t type) = 0;  // 9
    virtual void reserved_10(uint32_t) = 0;                                                 // 10
    virtual void reserved_11() = 0;                                                         // 11
    virtual void* lock_sprite(const char* name, sprite_lock_info* out) = 0;                 // 12
    virtual void unlock_sprite(const char* name, uint32_t ignored) = 0;                     // 13
    virtual bool get_sprite_info(const char* name, sprite_info* out, uint32_t image_type) = 0;  // 14
    virtual bool get_frame_info(const char* name, int32_t frame, int32_t* offset_out, int32_t* size_out,
                                uint32_t image_type) = 0;                                   // 15
    virtual int32_t get_pixel_alpha(const char* name, int32_t frame, int32_t x, int32_t y, uint32_t image_type) = 0;  // 16
    virtual uint32_t reserved_17(uint32_t, uint32_t, uint32_t) = 0;                         // 17
    virtual void reserved_18(uint32_t, uint32_t) = 0;                                       // 18
    // kind selects the record type and so the stride: the second record starts at byte 28 for kind
    // 8, at byte 32 for kind 1. Despite the const, picture, effect and board records must lie in
    // writable memory, because handles and scene points are written back into them.
    virtual void draw_primitives(int32_t count, const void* items, uint32_t kind, bool screen) = 0;  // 19
    virtual void draw_to_sprite(int32_t count, const void* items, uint32_t kind_and_flags, const char* name,
                                media_handle handle, media_handle* cached_handle, uint32_t ignored) = 0;  // 20
    virtual void clear_render_target(uint32_t ignored, media_handle handle, uint32_t ignored_too) = 0;  // 21
    virtual bool reserved_22(uint32_t, uint32_t, uint32_t, uint32_t* out) = 0;              // 22
    virtual void set_camera(int32_t x, int32_t y, int32_t z, int32_t zoom_delta) = 0;       // 23
    virtual void reserved_24(uint32_t, uint32_t) = 0;                                       // 24
    virtual bool reserved_25(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = 0;  // 25
    virtual bool begin_frame(uint32_t, uint32_t) = 0;                                       // 26
    virtual void end_frame() = 0;                                                           // 27
    virtual void reserved_28(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = 0;         // 28
    virtual void screen_to_scene(int32_t* x, int32_t* y, int32_t height) = 0;               // 29
    // The drawer stays the host's property and must live as long as it is in use here. Its draw
    // may submit primitives, so draw_primitives can be entered while text is being drawn.
    virtual uint32_t set_icon_drawer(icon_drawer* drawer) = 0;                              // 30
    virtual uint32_t reserved_31(uint32_t) = 0;                                             // 31
    virtual bool save_screenshot(const char* file_name, uint32_t format, uint32_t quality) = 0;  // 32
    virtual uint32_t get_option(uint32_t option, void* out, uint32_t ignored) = 0;          // 33
    // value is pointer-sized, so it can carry a number or a record's address without being cut in
    // a 64-bit build.
    virtual uint32_t set_option(uint32_t option, uintptr_t value, uint32_t ignored) = 0;    // 34
    // The class has a protected destructor, so delete on the result does not compile; it goes back
    // through its release, slot 8. An effect instance has its release in slot 9.
    virtual space_obj_shell_t* create_space_object(uint32_t kind, const char* name, uint32_t, uint32_t) = 0;  // 35
    virtual effect_instance_shell_t* create_effect_instance(const char* effect_name) = 0;  // 36
    virtual uint32_t reserved_37(uint32_t) = 0;                                             // 37
    virtual loaded_image* load_image(const char* file_name, uint32_t ignored) = 0;          // 38
    virtual void reserved_39(uint32_t) = 0;                                                 // 39
    // Takes an image from load_image; a separately built host may use another heap, so it must not
    // free the image itself.
    virtual void free_image(loaded_image* image) = 0;                                       // 40
    virtual uint32_t reserved_41(uint32_t, uint32_t, uint32_t) = 0;                         // 41
};

// The module's only export; returns the same static object on every call.
extern "C" shell_t* CreateVistalShell();
typedef shell_t* (*create_vistal_shell_function)();
