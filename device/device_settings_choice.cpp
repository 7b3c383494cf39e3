/*
 * Lists the device configurations an adapter accepts and picks the one closest to a request.
 * enumerate_device_settings_from collects display modes, and add_records crosses them with
 * back-buffer, depth and multisample choices, keeping combinations the adapter confirms.
 * choose_device_settings_from stores the request in wanted_display_settings and the preference
 * lists, sorts with compare_device_settings and takes the front record or a windowed fallback. The
 * comparison reads these globals, so they must be set before the sort and stay unchanged during
 * it; two choices cannot run at once.
 */
#include "device/device_settings.h"

#include <cstdlib>

#include "device/texture_formats.h"

wanted_display_settings_t wanted_display_settings = {};

namespace {

const D3DFORMAT display_mode_formats[] = {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10};
const D3DFORMAT back_buffer_formats[] = {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                                         D3DFMT_R5G6B5,   D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10};
// The formats Direct3D allows for a full-screen back buffer that shows dialog boxes; none has an
// alpha channel.
const D3DFORMAT dialog_back_buffer_formats[] = {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8};
const D3DFORMAT depth_formats[] = {D3DFMT_D16,  D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8,
                                   D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D24FS8};

// Best format first; count says how many of the 8 slots are in use.
struct preference_list {
    D3DFORMAT formats[8];
    uint32_t count;
};
// Both lists are empty until set_preferences runs, and an empty list ranks every format 0, which
// expresses no preference.
preference_list display_format_preference;
preference_list back_buffer_format_preference;
preference_list depth_format_preference = {
    {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24FS8}, 7};

// Moves the 32-bit formats ahead of the 16-bit ones or behind them. A2R10G10B10 stays last either
// way, and the depth list does not depend on the option.
void set_preferences(bool enable_32bits_color)
{
    if (enable_32bits_color) {
        display_format_preference = {{D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A2R10G10B10}, 4};
        back_buffer_format_preference = {{D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                          D3DFMT_A1R5G5B5, D3DFMT_A2R10G10B10},
                                         6};
    } else {
        display_format_preference = {{D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10}, 4};
        back_buffer_format_preference = {{D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8,
                                          D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10},
                                         6};
    }
}

// Formats missing from a list rank after every listed one.
uint32_t rank(const preference_list& list, uint32_t format)
{
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.formats[i] == format)
            return i;
    return list.count;
}

// Returns a sign instead of a difference, which might not fit an int.
int order(uint64_t a, uint64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Sums the width and height differences in signed 64 bits, so a mode smaller than the request does
// not wrap. For a wanted 1024 by 768, a mode of 800 by 600 gives 224 + 168 = 392.
int64_t distance(const device_settings& s)
{
    const int64_t dw = int64_t(s.display_mode.Width) - wanted_display_settings.width;
    const int64_t dh = int64_t(s.display_mode.Height) - wanted_display_settings.height;
    return (dw < 0 ? -dw : dw) + (dh < 0 ? -dh : dh);
}

int compare_for_qsort(const void* a, const void* b)
{
    return compare_device_settings(static_cast<const device_settings*>(a), static_cast<const device_settings*>(b));
}

// Refresh rate is left out; the enumeration sets it to 0 before comparing.
bool same_mode(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.Format == b.Format;
}

// Appends the accepted records for one display mode. Each back-buffer and depth pair yields a
// record without multisampling first, then one for each usable multisample type and quality.
void add_records(adapter_queries& adapter, bool multisample, bool windowed, bool dialog_box_mode,
                 const D3DDISPLAYMODE& mode, std::vector<device_settings>& out)
{
    const D3DFORMAT display = mode.Format;
    const bool dialog_formats_only = !windowed && dialog_box_mode;
    const D3DFORMAT* formats = dialog_formats_only ? dialog_back_buffer_formats : back_buffer_formats;
    // These counts must match the lengths of the two format arrays.
    const size_t format_count = dialog_formats_only ? 3 : 6;
    for (size_t f = 0; f < format_count; ++f) {
        const D3DFORMAT back = formats[f];
        // The back buffer must work as a render target, support blending after the pixel shader,
        // and pair with the display format in the requested window mode.
        if (!adapter.check_device_format(display, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, back) ||
            !adapter.check_device_format(display, D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, back) ||
            !adapter.check_device_type(display, back, windowed))
            continue;
        for (D3DFORMAT depth : depth_formats) {
            if (!adapter.check_device_format(display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth) ||
                !adapter.check_depth_stencil_match(display, back, depth))
                continue;
            device_settings record = {};
            record.windowed = windowed ? 1 : 0;
            record.dialog_box_mode = dialog_box_mode ? 1 : 0;
            record.display_mode = mode;
            record.display_mode.RefreshRate = 0;
            record.back_buffer_format = back;
            record.depth_stencil_format = depth;
            // A window has no size of its own yet; 0 marks it to be filled in after the choice.
            record.back_buffer_width = windowed ? 0 : mode.Width;
            record.back_buffer_height = windowed ? 0 : mode.Height;
            out.push_back(record);
            // Dialog box mode needs a lockable back buffer, which Direct3D does not combine with
            // multisampling.
            if (!multisample || (!windowed && dialog_box_mode))
                continue;
            for (uint32_t type = 1; type <= 16; ++type) {
                uint32_t back_levels = 0;
                uint32_t depth_levels = 0;
                // Colour and depth surfaces are used together, so both must support the type.
                if (!adapter.check_multisample(back, windowed, type, &back_levels) ||
                    !adapter.check_multisample(depth, windowed, type, &depth_levels))
                    continue;
                // A check that succeeds with no level offers nothing.
                const uint32_t levels = back_levels < depth_levels ? back_levels : depth_levels;
                // Quality runs below the smaller level count: 4 levels for the back buffer and 2
                // for depth give qualities 0 and 1.
                for (uint32_t quality = 0; quality < levels; ++quality) {
                    record.multisample_type = type;
                    record.multisample_quality = quality;
                    out.push_back(record);
                }
            }
        }
    }
}

}  // namespace

std::vector<device_settings> enumerate_device_settings_from(adapter_queries& adapter, bool multisample)
{
    std::vector<device_settings> records;
    D3DDISPLAYMODE desktop = {};
    // Without a desktop mode the list stays empty, which the choice reports as false.
    if (!adapter.desktop_mode(&desktop))
        return records;
    desktop.RefreshRate = 0;
    // The desktop mode goes in first, so it is present even if its format is not among those
    // enumerated below.
    std::vector<D3DDISPLAYMODE> modes{desktop};
    for (D3DFORMAT format : display_mode_formats) {
        const uint32_t count = adapter.mode_count(format);
        for (uint32_t i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode = {};
            if (!adapter.mode(format, i, &mode))
                continue;
            // With the rate cleared, modes that differ in nothing else collapse into one entry.
            mode.RefreshRate = 0;
            bool known = false;
            for (const D3DDISPLAYMODE& m : modes)
                known = known || same_mode(m, mode);
            if (!known)
                modes.push_back(mode);
        }
    }
    for (int windowed = 1; windowed >= 0; --windowed) {
        for (int dialog = 1; dialog >= 0; --dialog) {
            // Windowed records exist with the dialog flag set only, so the passes are windowed,
            // full screen with dialogs, then full screen without.
            if (windowed && !dialog)
                continue;
            for (const D3DDISPLAYMODE& mode : modes) {
                // A window shares the desktop's mode, so the other modes apply to full screen
                // only.
                if (windowed && !same_mode(mode, desktop))
                    continue;
                add_records(adapter, multisample, windowed != 0, dialog != 0, mode, records);
            }
        }
    }
    return records;
}

// Compares key by key and stops at the first difference: window mode, size distance, dialog flag,
// multisampling, display format, colour match, back-buffer format, depth format. Moving a key
// changes which device is chosen.
int compare_device_settings(const device_settings* a, const device_settings* b)
{
    const wanted_display_settings_t& want = wanted_display_settings;
    const bool a_window_ok = (a->windowed != 0) == want.windowed;
    const bool b_window_ok = (b->windowed != 0) == want.windowed;
    if (a_window_ok != b_window_ok)
        return a_window_ok ? -1 : 1;
    // Enumerated windowed records share the desktop mode and tie here, so this key separates
    // full-screen sizes.
    if (const int by_distance = order(distance(*a), distance(*b)))
        return by_distance;
    if (a->dialog_box_mode != b->dialog_box_mode) {
        // With disable_fullscreen_ime set, records without dialog support come first; otherwise
        // those with it do.
        const bool a_first = want.disable_fullscreen_ime ? a->dialog_box_mode == 0 : a->dialog_box_mode != 0;
        return a_first ? -1 : 1;
    }
    // Higher types and qualities win, and since this key precedes the formats, multisampling
    // outweighs the colour preference.
    if (a->multisample_type != b->multisample_type)
        return a->multisample_type > b->multisample_type ? -1 : 1;
    if (a->multisample_quality != b->multisample_quality)
        return a->multisample_quality > b->multisample_quality ? -1 : 1;
    if (const int by_display = order(rank(display_format_preference, a->display_mode.Format),
                                     rank(display_format_preference, b->display_mode.Format)))
        return by_display;
    if (want.avoid_color_conversion) {
        // Matching the display's bits spares a conversion at every present.
        const D3DFORMAT display = a->display_mode.Format;
        // The display formats ranked equal above, so the one taken from a stands for both records.
        const D3DFORMAT back_a = static_cast<D3DFORMAT>(a->back_buffer_format);
        const D3DFORMAT back_b = static_cast<D3DFORMAT>(b->back_buffer_format);
        const bool color_a = format_color_bits(back_a) == format_color_bits(display);
        const bool color_b = format_color_bits(back_b) == format_color_bits(display);
        if (color_a != color_b)
            return color_a ? -1 : 1;
        // Alpha bits decide only when both records match the display's colour bits; if neither
        // does, the preference list below settles it.
        if (color_a) {
            const bool alpha_a = format_alpha_bits(back_a) == format_alpha_bits(display);
            const bool alpha_b = format_alpha_bits(back_b) == format_alpha_bits(display);
            if (alpha_a != alpha_b)
                return alpha_a ? -1 : 1;
        }
    }
    if (const int by_back = order(rank(back_buffer_format_preference, a->back_buffer_format),
                                  rank(back_buffer_format_preference, b->back_buffer_format)))
        return by_back;
    return order(rank(depth_format_preference, a->depth_stencil_format),
                 rank(depth_format_preference, b->depth_stencil_format));
}

// Reorders the caller's records, and writes *out only when it returns true.
bool choose_device_settings_from(std::vector<device_settings>& records, bool windowed, uint32_t width,
                                 uint32_t height, bool enable_32bits_color, bool disable_fullscreen_ime,
                                 bool avoid_color_conversion, device_settings* out)
{
    if (records.empty())
        return false;
    // qsort passes no context to its callback, so the request travels through this global.
    wanted_display_settings = {windowed, width, height, disable_fullscreen_ime, avoid_color_conversion};
    set_preferences(enable_32bits_color);
    std::qsort(records.data(), records.size(), sizeof(device_settings), compare_for_qsort);
    const device_settings& best = records.front();
    // Size distance is the first key among records of the wanted window mode, so if a full-screen
    // front record misses the size, no other full-screen record has it. Asking for 1000 by 700
    // with 1024 by 768 as the nearest mode leaves a distance of 92 and moves on to the window.
    if (best.windowed || (best.back_buffer_width == width && best.back_buffer_height == height)) {
        *out = best;
        // A windowed record leaves here with its back buffer still 0 by 0;
        // create_device_on_first_adapter sets the size.
        return true;
    }
    // No full-screen mode of that size: a window of that size instead. The
    // full-screen record cannot serve, its display mode and back-buffer
    // format were checked for full screen only; the best windowed record
    // (the desktop mode, formats checked for a window) can. The sort put
    // the windowed records in the order a windowed request gives them.
    for (const device_settings& record : records) {
        // The first windowed record met is the best one, because the sort order holds within that
        // group too.
        if (!record.windowed)
            continue;
        *out = record;
        out->back_buffer_width = width;
        out->back_buffer_height = height;
        return true;
    }
    return false;
}
