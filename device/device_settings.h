// The records that describe a device: how it is created and one complete
// configuration of display mode, formats and multisampling.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9_base.h"

struct device_creation_settings {
    HWND focus_window;
    uint32_t multithreaded;
    uint32_t vertex_processing_mode;
};

struct device_settings {
    uint8_t windowed;
    uint8_t dialog_box_mode;
    D3DDISPLAYMODE display_mode;
    uint32_t back_buffer_format;
    uint32_t depth_stencil_format;
    uint32_t multisample_type;
    uint32_t multisample_quality;
    uint32_t back_buffer_width;
    uint32_t back_buffer_height;
    uint32_t back_buffer_count;
};

// The questions the choice asks of an adapter (its HAL device type).
class adapter_queries {
public:
    virtual bool desktop_mode(D3DDISPLAYMODE* mode) = 0;
    virtual uint32_t mode_count(D3DFORMAT format) = 0;
    virtual bool mode(D3DFORMAT format, uint32_t index, D3DDISPLAYMODE* mode) = 0;
    virtual bool check_device_format(D3DFORMAT adapter_format, uint32_t usage, D3DRESOURCETYPE type,
                                     D3DFORMAT format) = 0;
    virtual bool check_device_type(D3DFORMAT display_format, D3DFORMAT back_buffer_format, bool windowed) = 0;
    virtual bool check_depth_stencil_match(D3DFORMAT adapter_format, D3DFORMAT render_target_format,
                                           D3DFORMAT depth_format) = 0;
    // On success *levels holds the quality level count.
    virtual bool check_multisample(D3DFORMAT format, bool windowed, uint32_t type, uint32_t* levels) = 0;
    virtual bool check_format_conversion(D3DFORMAT source, D3DFORMAT target) = 0;

protected:
    ~adapter_queries() = default;
};

// Every configuration the adapter accepts, in enumeration order.
std::vector<device_settings> enumerate_device_settings_from(adapter_queries& adapter, bool multisample);

// The context of compare_device_settings, set by choose_device_settings_from.
struct wanted_display_settings_t {
    bool windowed;
    uint32_t width;
    uint32_t height;
    bool disable_fullscreen_ime;
    bool avoid_color_conversion;
};
extern wanted_display_settings_t wanted_display_settings;

// Negative when a is preferred, positive when b is, 0 when neither.
int compare_device_settings(const device_settings* a, const device_settings* b);

// Sorts the records and takes the best. When the best is full screen but
// no full-screen mode has the wanted size, the best windowed record is taken
// instead, with the wanted size. False when there is no record, or when a
// window is needed and the adapter offers none.
bool choose_device_settings_from(std::vector<device_settings>& records, bool windowed, uint32_t width,
                                 uint32_t height, bool enable_32bits_color, bool disable_fullscreen_ime,
                                 bool avoid_color_conversion, device_settings* out);
