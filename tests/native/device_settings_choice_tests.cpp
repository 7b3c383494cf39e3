/*
 * Runs the enumeration and the choice of Direct3D 9 device settings against a scripted adapter, so
 * the results depend on lists in the tests and not on a graphics card. A test fills the adapter,
 * enumerate_device_settings_from turns its answers into candidate records, and
 * choose_device_settings_from picks one of them for a requested size and window state. Most
 * requests go through choose, which enumerates anew for each call. The choice reorders the record
 * vector it is given, so anything asserted about enumeration order has to be read before choosing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "device/device_settings.h"

namespace {

// An adapter described by lists: its modes, and which formats pass which check.
class scripted_adapter final : public adapter_queries {
public:
    // The 800 x 600 size doubles as a marker: a chosen record whose display mode is 800 wide was
    // built on the desktop mode, provided the test lists no full-screen mode of that width.
    D3DDISPLAYMODE desktop = {800, 600, 60, D3DFMT_X8R8G8B8};
    // Empty unless a test fills it. With no modes, mode_count is 0 for every format, which is
    // enough for tests that ask only for a window.
    std::vector<D3DDISPLAYMODE> modes;
    std::set<uint32_t> back_buffers = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    // Clearing this set leaves enumeration without a single record, as nothing_acceptable shows.
    std::set<uint32_t> depths = {D3DFMT_D16, D3DFMT_D24S8};
    // Back-buffer formats a window may have on the desktop; full screen
    // takes every format.
    std::set<uint32_t> windowed_back_buffers = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    uint32_t multisample_levels = 0;  // per type 2 and 4; 0: no multisampling
    // Takes precedence over multisample_levels: every multisample check then succeeds but reports
    // 0 quality levels.
    bool multisample_succeeds_empty = false;

    bool desktop_mode(D3DDISPLAYMODE* mode) override
    {
        *mode = desktop;
        return true;
    }
    // Must agree with mode: for a count of n, the indices 0 to n - 1 succeed there and n fails.
    uint32_t mode_count(D3DFORMAT format) override
    {
        return static_cast<uint32_t>(std::count_if(modes.begin(), modes.end(),
                                                   [format](const D3DDISPLAYMODE& m) { return m.Format == format; }));
    }
    bool mode(D3DFORMAT format, uint32_t index, D3DDISPLAYMODE* mode) override
    {
        // The index counts only modes of the requested format, because && skips the decrement for
        // the others. With modes X8R8G8B8, R5G6B5, X8R8G8B8 and index 1, the first entry lowers
        // the index to 0, the second is passed over and the third is returned.
        for (const D3DDISPLAYMODE& m : modes)
            if (m.Format == format && index-- == 0) {
                *mode = m;
                return true;
            }
        // An index past the last mode of the format leaves *mode as it was.
        return false;
    }
    bool check_device_format(D3DFORMAT, uint32_t usage, D3DRESOURCETYPE, D3DFORMAT format) override
    {
        // Only a depth-stencil usage consults depths; any other usage is answered from
        // back_buffers. Adapter format and resource type play no part.
        return usage == D3DUSAGE_DEPTHSTENCIL ? depths.count(format) > 0 : back_buffers.count(format) > 0;
    }
    bool check_device_type(D3DFORMAT, D3DFORMAT back_buffer, bool windowed) override
    {
        // This is a separate gate from back_buffers: a format can exist on the adapter and still
        // be refused for a window, which the fallback test relies on.
        return !windowed || windowed_back_buffers.count(back_buffer) > 0;
    }
    bool check_depth_stencil_match(D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return true; }
    // Writes *levels on failure too, so the return value, not the level count, tells whether a
    // type is supported.
    bool check_multisample(D3DFORMAT, bool, uint32_t type, uint32_t* levels) override
    {
        if (multisample_succeeds_empty) {
            *levels = 0;
            return true;
        }
        *levels = multisample_levels;
        // Types 2 and 4 pass with the same level count, so a choice of type 4 shows a preference
        // for the higher type and not for more levels.
        return multisample_levels > 0 && (type == 2 || type == 4);
    }
    bool check_format_conversion(D3DFORMAT, D3DFORMAT) override { return true; }
};

// Enumerates and chooses in one step. The antialias flag goes to the enumeration, while enable_32,
// disable_ime and avoid_conversion go to the choice. Since the records are local, the sorting done
// by one call cannot affect the next.
device_settings choose(scripted_adapter& adapter, bool windowed, uint32_t w, uint32_t h, bool antialias = false,
                       bool enable_32 = true, bool disable_ime = false, bool avoid_conversion = true)
{
    std::vector<device_settings> records = enumerate_device_settings_from(adapter, antialias);
    device_settings out = {};
    // A failed choice is recorded without ending the test, so out starts zeroed to keep the
    // caller's later comparisons defined.
    EXPECT_TRUE(choose_device_settings_from(records, windowed, w, h, enable_32, disable_ime, avoid_conversion, &out));
    return out;
}

// Checks the raw records before any choice has sorted them: windowed ones come first, and the
// fields a request decides are still 0.
TEST(device_settings_choice, enumeration_shape)
{
    scripted_adapter adapter;
    adapter.modes = {{1024, 768, 75, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}};
    const std::vector<device_settings> records = enumerate_device_settings_from(adapter, false);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().windowed, 1);
    EXPECT_EQ(records.front().dialog_box_mode, 1);
    // A windowed record has no size of its own yet; the choice fills in the requested one, as the
    // 1000 x 700 window further down shows.
    EXPECT_EQ(records.front().back_buffer_width, 0u);
    for (const device_settings& r : records) {
        // The refresh rate is dropped even though the modes list 75 and 60 Hz, which is what lets
        // modes differing only in rate merge into one record.
        EXPECT_EQ(r.display_mode.RefreshRate, 0u);
        EXPECT_EQ(r.back_buffer_count, 0u);
        EXPECT_EQ(r.multisample_type, 0u);
        if (r.windowed) {
            EXPECT_EQ(r.display_mode.Width, 800u) << "windowed only on the desktop mode";
            EXPECT_EQ(r.dialog_box_mode, 1);
        } else {
            // Unlike a window, a full-screen back buffer takes its size from the display mode at
            // enumeration.
            EXPECT_EQ(r.back_buffer_width, r.display_mode.Width);
            if (r.dialog_box_mode) {
                EXPECT_NE(r.back_buffer_format, D3DFMT_A8R8G8B8) << "dialog boxes need a plain back buffer";
            }
        }
    }
    // One entry per size and format: the 75 Hz and 60 Hz 1024x768 modes are one.
    size_t full_1024 = std::count_if(records.begin(), records.end(), [](const device_settings& r) {
        // Fixing the window state, dialog flag, width and both formats leaves the refresh rate as
        // the only thing that could produce a second match.
        return !r.windowed && !r.dialog_box_mode && r.display_mode.Width == 1024 &&
               r.back_buffer_format == D3DFMT_X8R8G8B8 && r.depth_stencil_format == D3DFMT_D16;
    });
    EXPECT_EQ(full_1024, 1u);
}

TEST(device_settings_choice, full_screen_and_windowed_requests)
{
    scripted_adapter adapter;
    adapter.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}};

    // Of the two depth formats and two dialog-box settings on offer, the expectations below pin
    // which one wins when the size matches exactly.
    device_settings full = choose(adapter, false, 1024, 768);
    EXPECT_EQ(full.windowed, 0);
    EXPECT_EQ(full.display_mode.Width, 1024u);
    EXPECT_EQ(full.dialog_box_mode, 1) << "dialog boxes preferred while the IME is allowed";
    EXPECT_EQ(full.back_buffer_format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(full.depth_stencil_format, D3DFMT_D16);


    // 1280 x 1024 exists as a full-screen mode, so a ranking by size alone would pick it over the
    // 800 x 600 desktop.
    device_settings window = choose(adapter, true, 1280, 1024);
    EXPECT_EQ(window.windowed, 1) << "windowed records rank first whatever their distance";
    EXPECT_EQ(window.display_mode.Width, 800u);

    // The last three arguments are antialias off, 32-bit colour on and IME disabled. Only the IME
    // flag differs from the first request, so it alone turns dialog-box mode off.
    device_settings no_ime = choose(adapter, false, 1024, 768, false, true, true);
    EXPECT_EQ(no_ime.dialog_box_mode, 0);
}

// A full-screen request needs a mode of exactly the requested size; without one the choice falls
// back to a windowed record, and fails if there is none.
TEST(device_settings_choice, no_full_screen_mode_of_the_size_gives_a_window_checked_for_a_window)
{
    // A 16-bit card: full screen prefers R5G6B5, which the X8R8G8B8 desktop
    // cannot take in a window.
    scripted_adapter adapter;
    // 1024 x 768 is listed in both formats so that the colour preference, not the size, decides
    // between them.
    adapter.modes = {{1024, 768, 60, D3DFMT_R5G6B5}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5}};
    adapter.windowed_back_buffers = {D3DFMT_X8R8G8B8};
    device_settings full = choose(adapter, false, 1024, 768, false, false);
    ASSERT_EQ(full.windowed, 0);
    ASSERT_EQ(full.display_mode.Format, D3DFMT_R5G6B5) << "16-bit colour prefers a 16-bit mode";
    ASSERT_EQ(full.back_buffer_format, D3DFMT_R5G6B5);

    // Repeated with multisampling because the fallback must also take its multisample fields from
    // the windowed record.
    for (const bool multisample : {false, true}) {
        adapter.multisample_levels = multisample ? 2 : 0;
        // 1000 x 700 is close to the 1024 x 768 mode but not equal, so the nearest mode must not
        // be accepted as a substitute.
        const device_settings window = choose(adapter, false, 1000, 700, multisample, false);
        EXPECT_EQ(window.windowed, 1) << "no mode of that size: a window of that size";
        EXPECT_EQ(window.back_buffer_width, 1000u);
        EXPECT_EQ(window.back_buffer_height, 700u);
        EXPECT_EQ(window.display_mode.Width, 800u) << "the desktop mode, not the nearest full-screen one";
        EXPECT_EQ(window.display_mode.Height, 600u);
        EXPECT_EQ(window.display_mode.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(window.back_buffer_format, D3DFMT_X8R8G8B8) << "a back buffer checked for a window";
        EXPECT_EQ(window.dialog_box_mode, 1);
        // The same record a windowed request of that size gets.
        const device_settings asked = choose(adapter, true, 1000, 700, multisample, false);
        EXPECT_EQ(window.depth_stencil_format, asked.depth_stencil_format);
        EXPECT_EQ(window.multisample_type, asked.multisample_type);
        EXPECT_EQ(window.multisample_quality, asked.multisample_quality);
        EXPECT_EQ(window.multisample_type, multisample ? 4u : 0u);
    }

    // An adapter that offers no window at all has nothing to fall back to.
    adapter.multisample_levels = 0;
    // Full-screen records survive this, since check_device_type refuses formats only for a window.
    // The exact size therefore still succeeds while 1000 x 700 fails.
    adapter.windowed_back_buffers.clear();
    std::vector<device_settings> records = enumerate_device_settings_from(adapter, false);
    ASSERT_FALSE(records.empty());
    device_settings out = {};
    EXPECT_TRUE(choose_device_settings_from(records, false, 1024, 768, false, false, true, &out));
    EXPECT_FALSE(choose_device_settings_from(records, false, 1000, 700, false, false, true, &out));
}

// With 32-bit colour off, the desktop's X8R8G8B8 wins while conversion is to be avoided, and
// R5G6B5 wins once conversion is allowed. With 32-bit colour on, X8R8G8B8 wins even when
// conversion is allowed.
TEST(device_settings_choice, colour_conversion_and_16_bit_preferences)
{
    scripted_adapter adapter;
    adapter.back_buffers = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    EXPECT_EQ(choose(adapter, true, 640, 480, false, false, false, true).back_buffer_format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(choose(adapter, true, 640, 480, false, false, false, false).back_buffer_format, D3DFMT_R5G6B5);
    EXPECT_EQ(choose(adapter, true, 640, 480, false, true, false, false).back_buffer_format, D3DFMT_X8R8G8B8);
}

TEST(device_settings_choice, multisampling)
{
    scripted_adapter adapter;
    // Direct3D numbers qualities from 0, so 3 levels give 2 as the highest quality expected below.
    adapter.multisample_levels = 3;
    device_settings window = choose(adapter, true, 640, 480, true);
    EXPECT_EQ(window.multisample_type, 4u);
    EXPECT_EQ(window.multisample_quality, 2u);

    adapter.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
    device_settings full = choose(adapter, false, 1024, 768, true);
    EXPECT_EQ(full.dialog_box_mode, 1);
    EXPECT_EQ(full.multisample_type, 0u) << "dialog-box records carry no multisampling";
    // Disabling the IME makes the choice prefer a record without dialog boxes, and those can carry
    // multisampling.
    device_settings full_no_ime = choose(adapter, false, 1024, 768, true, true, true);
    EXPECT_EQ(full_no_ime.multisample_type, 4u);

    scripted_adapter empty_levels;
    // Computing the top quality as levels - 1 from 0 levels would wrap to 0xFFFFFFFF, so success
    // alone must not add a multisampled record.
    empty_levels.multisample_succeeds_empty = true;
    for (const device_settings& r : enumerate_device_settings_from(empty_levels, true))
        EXPECT_EQ(r.multisample_type, 0u) << "a check with no quality level adds nothing";
}

TEST(device_settings_choice, nothing_acceptable)
{
    scripted_adapter adapter;
    adapter.depths.clear();
    std::vector<device_settings> records = enumerate_device_settings_from(adapter, false);
    EXPECT_TRUE(records.empty());
    device_settings out = {};
    // An empty record list is a plain failure of the choice, not an error of its own.
    EXPECT_FALSE(choose_device_settings_from(records, true, 640, 480, true, false, true, &out));
}

TEST(device_settings_choice, huge_sizes_rank_by_true_distance)
{
    scripted_adapter adapter;
    // Against a width of 2147483647, the modes are 2147483007 and 2147479551 away. Width and
    // height differences added together exceed a signed 32-bit integer, so the ranking needs wider
    // or unsigned arithmetic.
    adapter.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {4096, 4096, 60, D3DFMT_X8R8G8B8}};
    std::vector<device_settings> records = enumerate_device_settings_from(adapter, false);
    device_settings out = {};
    ASSERT_TRUE(choose_device_settings_from(records, false, 0x7FFFFFFF, 0x7FFFFFFF, true, false, true, &out));
    EXPECT_EQ(out.windowed, 1) << "no mode of that size";
    // The choice sorts the records: the nearest full-screen mode ranks first.
    ASSERT_EQ(records.front().windowed, 0);
    // The front record and the returned one differ here: the front is the nearest full-screen
    // mode, while the size mismatch made the result a window.
    EXPECT_EQ(records.front().display_mode.Width, 4096u);
}

}  // namespace
