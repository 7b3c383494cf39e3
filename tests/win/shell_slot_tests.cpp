// The host's view of the module: vistal3.dll loaded by name, its shell found
// through the one export, and every slot called by index through the host's
// calling convention, from a table of the interface's argument types rather
// than from the module's header. Where the module reads a slot's arguments,
// a test sees the effect, so arguments taken in another order or as another
// type fail here.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "include/primitive_records.h"
#include "include/shell.h"
#include "include/sprite_records.h"
#include "platform/function_cast.h"
#include "tests/win/slot_call.h"
#include "tests/win/test_window.h"
#include "tools/image_fixtures.h"
#include "tools/sprite_fixtures.h"

namespace {

const slot_signature slot_signatures[42] = {
    {"", 'v'},           // 0 shutdown
    {"piib", 'b'},       // 1 initialize (window, width, height, fullscreen)
    {"iibb", 'b'},       // 2 set_display_mode (width, height, fullscreen, keep_window)
    {"", 'i'},           // 3
    {"pii", 'b'},        // 4 register_font (name, charset, size)
    {"ipiiiiiii", 'v'},  // 5 draw_text (size, text, length, x, y, fill, wrap, z, border)
    {"ippii", 'i'},      // 6 draw_text_ex (size, params, text, length, wrap)
    {"iiiiiii", 'i'},    // 7
    {"i", 'v'},          // 8
    {"piii", 'i'},       // 9 create_sprite (name, width, height, type)
    {"i", 'v'},          // 10
    {"", 'v'},           // 11
    {"pp", 'p'},         // 12 lock_sprite (name, out)
    {"pi", 'v'},         // 13 unlock_sprite (name, ignored)
    {"ppi", 'b'},        // 14 get_sprite_info (name, out, image_type)
    {"pippi", 'b'},      // 15 get_frame_info (name, frame, offset_out, size_out, image_type)
    {"piiii", 'i'},      // 16 get_pixel_alpha (name, frame, x, y, image_type)
    {"iii", 'i'},        // 17
    {"ii", 'v'},         // 18
    {"ipib", 'v'},       // 19 draw_primitives (count, items, kind, screen)
    {"ipipipi", 'v'},    // 20 draw_to_sprite (count, items, kind_and_flags, name, handle, cached_handle, ignored)
    {"iii", 'v'},        // 21 clear_render_target (ignored, handle, ignored)
    {"iiip", 'b'},       // 22 (three ignored, out)
    {"iiii", 'v'},       // 23 set_camera (x, y, z, zoom_delta)
    {"ii", 'v'},         // 24
    {"iiiiiii", 'b'},    // 25
    {"ii", 'b'},         // 26 begin_frame
    {"", 'v'},           // 27 end_frame
    {"iiiii", 'v'},      // 28
    {"ppi", 'v'},        // 29 screen_to_scene (x, y, height)
    {"p", 'i'},          // 30 set_icon_drawer (drawer)
    {"i", 'i'},          // 31
    {"pii", 'b'},        // 32 save_screenshot (file_name, format, quality)
    {"ipi", 'i'},        // 33 get_option (option, out, ignored)
    {"ipi", 'i'},        // 34 set_option (option, value, ignored): the value carries a pointer for option 13
    {"ipii", 'p'},       // 35 create_space_object (kind, name, two ignored)
    {"p", 'p'},          // 36 create_effect_instance (effect_name)
    {"i", 'i'},          // 37
    {"pi", 'p'},         // 38 load_image (file_name, ignored)
    {"i", 'v'},          // 39
    {"p", 'v'},          // 40 free_image (image)
    {"iii", 'i'},        // 41
};

class shell_slots : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        module = LoadLibraryA("vistal3.dll");
        ASSERT_NE(module, nullptr);
        create = function_cast<create_vistal_shell_function>(GetProcAddress(module, "CreateVistalShell"));
        ASSERT_NE(create, nullptr);
    }
    static void TearDownTestSuite()
    {
        FreeLibrary(module);
        module = nullptr;
    }

    // Calls a slot with zero arguments except those given, and checks that
    // the callee kept the calling convention.
    static uint64_t call(uint32_t slot, std::initializer_list<uint64_t> leading = {})
    {
        const slot_call_outcome outcome = call_slot(create(), slot, slot_signatures[slot], leading);
        EXPECT_EQ(outcome.fault, "");
        return outcome.result;
    }

    // Calls a slot of an object the shell handed out, by its address.
    static uint64_t object_slot(uint64_t object, uint32_t slot, const slot_signature& signature,
                                std::initializer_list<uint64_t> arguments)
    {
        const slot_call_outcome outcome =
            call_slot(reinterpret_cast<void*>(static_cast<uintptr_t>(object)), slot, signature, arguments);
        EXPECT_EQ(outcome.fault, "") << "slot " << slot;
        return outcome.result;
    }

    static display_mode_option display_mode()
    {
        display_mode_option mode = {-1, -1, -1};
        EXPECT_EQ(call(33, {shell_option_display_mode, pointer_argument(&mode), 0}), 0u);
        return mode;
    }

    static HMODULE module;
    static create_vistal_shell_function create;
};

HMODULE shell_slots::module = nullptr;
create_vistal_shell_function shell_slots::create = nullptr;

TEST_F(shell_slots, the_export_is_undecorated_and_returns_one_object)
{
    shell_t* first = create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(create(), first);
    first->shutdown();
    EXPECT_EQ(create(), first) << "the same object after shutdown";
    EXPECT_EQ(GetProcAddress(module, "_CreateVistalShell"), nullptr);
}

TEST_F(shell_slots, constant_slots_return_their_values)
{
    EXPECT_EQ(call(3), 0u);
    EXPECT_EQ(call(7, {1, 2, 3, 4, 5, 6, 7}), 0u);
    EXPECT_EQ(call(17, {1, 2, 3}), 0u);
    EXPECT_EQ(call(25), 1u);
    EXPECT_EQ(call(31, {9}), 0u);
    EXPECT_EQ(call(37, {9}), 0u);
    EXPECT_EQ(call(41, {1, 2, 3}), 1u);
    for (uint32_t slot : {8u, 10u, 11u, 18u, 24u, 28u, 39u})
        call(slot, {1, 2, 3, 4, 5});

    // The fourth argument is the first one on the stack on both conventions.
    uint32_t written = 0;
    EXPECT_EQ(call(22, {7, 8, 9, pointer_argument(&written)}), 1u);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(call(22), 1u) << "a null pointer is not written";
}

TEST_F(shell_slots, options_outside_the_running_state)
{
    display_mode_option mode = {7, 8, 9};
    EXPECT_EQ(call(33, {13, pointer_argument(&mode)}), 0u);
    EXPECT_EQ(mode.fullscreen, 7);
    EXPECT_EQ(call(33, {5, pointer_argument(&mode)}), 0u);
    EXPECT_EQ(mode.width, 8) << "other options leave the record alone";
    EXPECT_EQ(call(34, {13, 0}), 0u);
    EXPECT_EQ(call(34, {100, 0}), 0u);
    EXPECT_EQ(call(34, {100, 5}), 0u);
    EXPECT_EQ(call(34, {77, 5}), 0u);
    EXPECT_EQ(call(30, {0x1234}), 0u);
    EXPECT_EQ(call(30, {0}), 0u);
}

TEST_F(shell_slots, every_other_slot_is_safe_outside_the_running_state)
{
    for (uint32_t slot : {2u, 4u, 9u, 12u, 14u, 15u, 16u, 26u, 32u, 35u, 38u})
        EXPECT_EQ(call(slot), 0u) << "slot " << slot << " reports failure";
    for (uint32_t slot : {5u, 6u, 13u, 19u, 20u, 21u, 23u, 27u, 29u, 40u})
        call(slot);
    call(0);
    call(0);
}

TEST_F(shell_slots, create_space_object_hands_out_models_and_boards)
{
    const slot_signature set_material = {"p", 'b'}, set_resource = {"p", 'b'}, release = {"", 'v'};
    // The kind is in the low 16 bits; a model takes a material, a board
    // refuses one.
    const uint64_t model = call(35, {0x1000C, pointer_argument("ignored"), 1, 2});
    ASSERT_NE(model, 0u);
    EXPECT_EQ(object_slot(model, 3, set_material, {pointer_argument("m.mtl")}), 1u);
    const uint64_t board = call(35, {0x30012, pointer_argument("field.ini"), 1, 2});
    ASSERT_NE(board, 0u);
    EXPECT_NE(board, model);
    EXPECT_EQ(object_slot(board, 3, set_material, {pointer_argument("m.mtl")}), 0u);
    EXPECT_EQ(object_slot(board, 4, set_resource, {pointer_argument("other.ini")}), 1u);
    for (uint64_t kind : {0u, 13u, 17u, 19u, 0x1000Du})
        EXPECT_EQ(call(35, {kind, pointer_argument("field.ini")}), 0u) << kind;
    // Released objects come back first.
    object_slot(model, 8, release, {});
    object_slot(board, 8, release, {});
    EXPECT_EQ(call(35, {12, 0}), model);
    EXPECT_EQ(call(35, {18, pointer_argument("")}), board);
    object_slot(model, 8, release, {});
    object_slot(board, 8, release, {});
}

TEST_F(shell_slots, create_effect_instance_hands_out_pooled_instances_never_null)
{
    const slot_signature probe = {"i", 'i'}, get_progress = {"", 'f'}, start = {"b", 'v'}, release = {"", 'v'};
    const uint64_t first = call(36, {pointer_argument("spark.eff")});
    ASSERT_NE(first, 0u);
    const uint64_t second = call(36, {0});
    ASSERT_NE(second, 0u) << "a null name still gives an instance";
    EXPECT_NE(second, first);
    EXPECT_EQ(object_slot(first, 0, probe, {0x55}), 1u);
    object_slot(first, 6, start, {1});
    EXPECT_EQ(float_result(object_slot(first, 5, get_progress, {})), 0.0f);
    object_slot(first, 9, release, {});
    object_slot(second, 9, release, {});
    EXPECT_EQ(call(36, {pointer_argument("other.eff")}), second) << "last in, first out";
    EXPECT_EQ(call(36, {pointer_argument("spark.eff")}), first);
    object_slot(first, 9, release, {});
    object_slot(second, 9, release, {});
}

TEST_F(shell_slots, initialize_and_shutdown_through_their_slots_repeat)
{
    test_window window(320, 240, false);
    ASSERT_NE(window.handle(), nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(call(1, {pointer_argument(window.handle()), 320, 240, 0}), 1u);
        const display_mode_option mode = display_mode();
        EXPECT_EQ(mode.fullscreen, 0);
        EXPECT_EQ(mode.width, 320);
        EXPECT_EQ(mode.height, 240);
        call(0);
        EXPECT_EQ(GetModuleHandleA("engine.dll"), nullptr) << "shutdown frees the host library";
    }
}

// Where the windows whose pixels are read from the screen stand: away from
// the screen's origin, where the other Windows tests, run at the same time,
// open theirs.
constexpr int screen_reading_left = 800;
constexpr int screen_reading_top = 600;

// The window's client area as the screen shows it, as 0xRRGGBB values.
std::vector<uint32_t> capture_client(HWND window, int width, int height)
{
    HDC screen = GetDC(nullptr);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + width * height);
    for (uint32_t& pixel : pixels)
        pixel &= 0xFFFFFF;
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return pixels;
}

std::string file_start(const std::string& path, size_t count)
{
    std::string bytes(count, '\0');
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "";
    bytes.resize(std::fread(&bytes[0], 1, count, file));
    std::fclose(file);
    return bytes;
}

TEST_F(shell_slots, running_slots_read_their_arguments_in_order)
{
    test_window window(320, 240, true, screen_reading_left, screen_reading_top);
    ASSERT_NE(window.handle(), nullptr);
    ASSERT_EQ(call(1, {pointer_argument(window.handle()), 320, 240, 0}), 1u);
    display_mode_option mode = display_mode();
    EXPECT_EQ(mode.width, 320) << "initialize takes the width before the height";
    EXPECT_EQ(mode.height, 240);

    EXPECT_EQ(call(2, {400, 300, 0, 1}), 1u);
    mode = display_mode();
    EXPECT_EQ(mode.width, 400) << "set_display_mode takes the width before the height";
    EXPECT_EQ(mode.height, 300);
    const display_mode_option back = {0, 320, 240};
    EXPECT_EQ(call(34, {shell_option_display_mode, pointer_argument(&back), 0}), 0u);
    mode = display_mode();
    EXPECT_EQ(mode.width, 320) << "set_option passes its record on";
    EXPECT_EQ(mode.height, 240);
    // The windowed mode switch moved the window to the screen's origin.
    SetWindowPos(window.handle(), HWND_TOP, screen_reading_left, screen_reading_top, 0, 0, SWP_NOSIZE);

    // A blue backdrop, then two boxes of which only the first is counted:
    // red on the left, then green over the whole target, which must not
    // appear.
    const box_primitive backdrop = {0, 0, 0, 320, 240, 0, 0x000000FF};
    const box_primitive boxes[2] = {
        {0, 0, 0, 160, 240, 0, 0x00FF0000},
        {0, 0, 0, 320, 240, 0, 0x0000FF00},
    };
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(call(26, {0, 0}), 1u);
        call(19, {1, pointer_argument(&backdrop), primitive_kind_box, 1});
        call(19, {1, pointer_argument(boxes), primitive_kind_box, 1});
        call(27);
    }
    const std::vector<uint32_t> pixels = capture_client(window.handle(), 320, 240);
    EXPECT_EQ(pixels[120 * 320 + 80], 0xFF0000u) << "the counted box is drawn in screen space";
    EXPECT_EQ(pixels[120 * 320 + 240], 0x0000FFu) << "only `count` boxes are drawn";

    // Format 0 writes a BMP through the host's files, format 1 a JPEG by its
    // full name; the quality comes after the format.
    EXPECT_EQ(call(32, {pointer_argument("vistal3_slot_shot.bmp"), 0, 90}), 1u);
    EXPECT_EQ(file_start("vistal3_slot_shot.bmp", 2), "BM");
    std::remove("vistal3_slot_shot.bmp");
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string jpeg = std::string(folder) + "vistal3_slot_shot.jpg";
    std::remove(jpeg.c_str());
    EXPECT_EQ(call(32, {pointer_argument(jpeg.c_str()), 1, 90}), 1u);
    EXPECT_EQ(file_start(jpeg, 2), "\xFF\xD8");
    std::remove(jpeg.c_str());

    call(0);
}

void write_file(const char* name, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(name, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

TEST_F(shell_slots, sprite_slots_read_their_arguments_in_order)
{
    // Files in the host's root, the working folder: a sprite file and an
    // 8 x 4 red picture, wider than high so that x and y cannot swap.
    write_file("vistal3_slot_sprite.spr", build_whole_sprite_file(sample_sprite_fixture()));
    write_file("vistal3_slot_red.png", encode_png(std::vector<uint32_t>(32, 0xFFFF0000u), 8, 4, true));
    test_window window(320, 240, true, screen_reading_left, screen_reading_top);
    ASSERT_NE(window.handle(), nullptr);
    ASSERT_EQ(call(1, {pointer_argument(window.handle()), 320, 240, 0}), 1u);

    // create_sprite (name, width, height, type), then the lock reports them.
    const uint64_t lockable = call(9, {pointer_argument("slot lockable"), 100, 50, 5});
    EXPECT_NE(lockable, 0u);
    EXPECT_EQ(call(9, {pointer_argument("slot other"), 100, 50, 4}), 0u) << "the type is the fourth argument";
    sprite_lock_info lock = {};
    const uint64_t bits = call(12, {pointer_argument("slot lockable"), pointer_argument(&lock)});
    ASSERT_NE(bits, 0u);
    EXPECT_EQ(bits, pointer_argument(lock.bits));
    EXPECT_EQ(lock.width, 100u);
    EXPECT_EQ(lock.height, 50u);
    call(13, {pointer_argument("slot lockable"), 0});
    // Unlocked: it locks again.
    EXPECT_NE(call(12, {pointer_argument("slot lockable"), pointer_argument(&lock)}), 0u);
    call(13, {pointer_argument("slot lockable"), 0});

    sprite_info info = {};
    EXPECT_EQ(call(14, {pointer_argument("vistal3_slot_sprite.spr"), pointer_argument(&info), 1}), 1u);
    EXPECT_EQ(info.canvas_width, 64u) << "image type 1: the sprite file";
    EXPECT_EQ(call(14, {pointer_argument("vistal3_slot_red.png"), pointer_argument(&info), 0}), 1u);
    EXPECT_EQ(info.canvas_width, 8u) << "image type 0: the picture";
    int32_t offset[2] = {}, size[2] = {};
    EXPECT_EQ(call(15, {pointer_argument("vistal3_slot_sprite.spr"), 1, pointer_argument(offset),
                        pointer_argument(size), 1}),
              1u);
    EXPECT_EQ(offset[0], 16);
    EXPECT_EQ(offset[1], 8);
    EXPECT_EQ(size[0], 32);
    EXPECT_EQ(size[1], 16);
    EXPECT_EQ(call(16, {pointer_argument("vistal3_slot_red.png"), 0, 6, 1, 0}), 255u);
    EXPECT_EQ(call(16, {pointer_argument("vistal3_slot_red.png"), 0, 1, 6, 0}), 0u) << "x before y";
    EXPECT_EQ(call(16, {pointer_argument("vistal3_slot_red.png"), 1, 1, 1, 0}), 0u) << "the frame second";

    // Into a render target by handle, the handle written to the cache; then
    // the target drawn by name on screen, cleared, drawn again.
    const uint64_t target = call(9, {pointer_argument("slot target"), 64, 64, 3});
    ASSERT_NE(target, 0u);
    picture_primitive red = {};
    red.x0 = 10;
    red.y0 = 10;
    std::strcpy(red.name, "vistal3_slot_red.png");
    picture_primitive shown = {};
    shown.x0 = 100;
    shown.y0 = 100;
    std::strcpy(shown.name, "slot target");
    const box_primitive backdrop = {0, 0, 0, 320, 240, 0, 0x000000FF};
    media_handle cached = 0;
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(call(26, {0, 0}), 1u);
        call(19, {1, pointer_argument(&backdrop), primitive_kind_box, 1});
        call(20, {1, pointer_argument(&red), primitive_kind_picture | 0x80000000u, 0, target,
                  pointer_argument(&cached), 0});
        call(19, {1, pointer_argument(&shown), primitive_kind_picture, 1});
        call(27);
    }
    EXPECT_EQ(cached, target);
    std::vector<uint32_t> pixels = capture_client(window.handle(), 320, 240);
    EXPECT_EQ(pixels[112 * 320 + 114], 0xFF0000u) << "drawn into the target, the target on screen";
    EXPECT_EQ(pixels[120 * 320 + 130], 0x0000FFu);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(call(26, {0, 0}), 1u);
        call(21, {5, target, 6});
        call(19, {1, pointer_argument(&backdrop), primitive_kind_box, 1});
        call(19, {1, pointer_argument(&shown), primitive_kind_picture, 1});
        call(27);
    }
    pixels = capture_client(window.handle(), 320, 240);
    EXPECT_EQ(pixels[112 * 320 + 114], 0x0000FFu) << "clear_render_target takes the handle second";

    const uint64_t image = call(38, {pointer_argument("vistal3_slot_red.png"), 0});
    ASSERT_NE(image, 0u);
    const auto* loaded = reinterpret_cast<const loaded_image*>(static_cast<uintptr_t>(image));
    EXPECT_EQ(loaded->width, 8u);
    EXPECT_EQ(loaded->height, 4u);
    call(40, {image});
    EXPECT_EQ(call(38, {pointer_argument("vistal3_slot_missing.png"), 0}), 0u);

    call(0);
    std::remove("vistal3_slot_sprite.spr");
    std::remove("vistal3_slot_red.png");
}

// The host's icon drawer as a host writes it: a class of its own with the
// two slots in order.
class slot_icon_drawer {
public:
    struct drawn {
        uint32_t id;
        int32_t x, y;
        uint32_t colour;
        int32_t scale;
    };
    std::vector<uint32_t> sized;
    std::vector<drawn> draws;
    virtual int32_t get_size(uint32_t id, int32_t* width, int32_t* height)
    {
        sized.push_back(id);
        if (id != 0x0102 && id != 0x0201)
            return 0;
        *width = id == 0x0102 ? 10 : 20;
        *height = 16;
        return 1;
    }
    virtual void draw(uint32_t id, int32_t x, int32_t y, uint32_t colour, int32_t scale)
    {
        draws.push_back({id, x, y, colour, scale});
    }
};

// The 44-byte record of draw_text_ex as the host lays it out.
std::vector<uint8_t> text_params_record(int32_t x, int32_t y, int32_t z, int16_t first_line, int16_t line_count,
                                        uint32_t fill, uint32_t border, int32_t icon_scale, int32_t spacing)
{
    std::vector<uint8_t> record(44, 0xEE);  // the unread bytes hold garbage
    auto put = [&](size_t at, const void* value, size_t size) { std::memcpy(&record[at], value, size); };
    put(0, &x, 4);
    put(4, &y, 4);
    put(8, &z, 4);
    put(12, &first_line, 2);
    put(14, &line_count, 2);
    put(16, &fill, 4);
    put(20, &border, 4);
    put(36, &icon_scale, 4);
    put(40, &spacing, 4);
    return record;
}

// Pixels of one colour within a rectangle of a capture.
int count_in(const std::vector<uint32_t>& pixels, int width, int left, int top, int w, int h, uint32_t colour)
{
    int n = 0;
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x)
            n += pixels[size_t(y) * width + x] == colour;
    return n;
}

TEST_F(shell_slots, text_camera_and_icon_slots_read_their_arguments_in_order)
{
    test_window window(320, 240, true, screen_reading_left, screen_reading_top);
    ASSERT_NE(window.handle(), nullptr);
    ASSERT_EQ(call(1, {pointer_argument(window.handle()), 320, 240, 0}), 1u);

    EXPECT_EQ(call(4, {pointer_argument("@NoSuchFace,16,0"), 134, 16}), 1u);
    EXPECT_EQ(call(4, {pointer_argument("#16"), 0, 20}), 1u) << "an alias of size 16";
    EXPECT_EQ(call(4, {pointer_argument("#30"), 0, 21}), 0u) << "size 30 has no font";
    EXPECT_EQ(call(4, {pointer_argument("@NoCommas"), 0, 22}), 0u);

    slot_icon_drawer icons;
    EXPECT_EQ(call(30, {pointer_argument(&icons)}), 0u);
    const char* han = "\xba\xba\xba\xba";
    // Icons 0x0201 and 0x0102 (ids low byte first), an unknown 0x0303, in a
    // green fill set by a colour code.
    const char coded[] = "\xba\xba\x06\x01\x02\x02\x00\xFF\x00\x06\x03\x03\x06\x02\x01";
    const std::vector<uint8_t> record =
        text_params_record(20, 120, -32767, 0, 5, 0xFFFF0000, 0xFFD3D5C8, 200, 0);
    // With the background loader (the default settings) the font comes a
    // few frames later.
    for (int frame = 0; frame < 20; ++frame) {
        Sleep(10);
        icons.draws.clear();
        ASSERT_EQ(call(26, {0, 0}), 1u);
        // Red text with a green border at (20, 30), no wrapping.
        call(5, {16, pointer_argument(han), 4, 20, 30, 0xFFFF0000, 0, 0xFFFF8001u, 0xFF00FF00});
        EXPECT_EQ(call(6, {20, pointer_argument(record.data()), pointer_argument(coded), sizeof(coded) - 1, 0}), 0u);
        call(27);
    }
    Sleep(100);
    const std::vector<uint32_t> pixels = capture_client(window.handle(), 320, 240);
    EXPECT_GT(count_in(pixels, 320, 18, 28, 40, 22, 0xFF0000), 20) << "draw_text's fill at its x and y";
    EXPECT_GT(count_in(pixels, 320, 18, 28, 40, 22, 0x00FF00), 20) << "its border";
    EXPECT_EQ(count_in(pixels, 320, 28, 18, 22, 8, 0xFF0000), 0) << "not at (y, x)";
    EXPECT_GT(count_in(pixels, 320, 18, 118, 20, 22, 0xFF0000), 20) << "draw_text_ex's fill from its record";
    EXPECT_EQ(count_in(pixels, 320, 18, 118, 20, 22, 0x00FF00), 0) << "no_border_colour gives black";

    ASSERT_EQ(icons.draws.size(), 2u);
    EXPECT_EQ(icons.draws[0].id, 0x0102u) << "ascending ids";
    EXPECT_EQ(icons.draws[1].id, 0x0201u);
    EXPECT_EQ(icons.draws[1].x, 20 + 20) << "after the double-byte character of size 20";
    EXPECT_EQ(icons.draws[1].colour, 0xFFFF0000u);
    EXPECT_EQ(icons.draws[1].scale, 200);
    EXPECT_EQ(icons.draws[0].x, 20 + 20 + 40) << "after icon 0x0201, 20 x 200 % wide";
    EXPECT_EQ(icons.draws[0].colour, 0xFF00FF00u);
    EXPECT_EQ(icons.draws[0].scale, 200);
    EXPECT_EQ(icons.draws[0].y, 120 - (32 - 17) / 2) << "centred on the line";

    // The camera: focus (1000, 2000), zoom moved down to its lowest.
    call(23, {1000, 2000, 0, 100000});
    int32_t x = 160, y = 120;
    call(29, {pointer_argument(&x), pointer_argument(&y), 100});
    EXPECT_NEAR(x, 1000, 1) << "set_camera takes x before y";
    EXPECT_NEAR(y, 2000 + 173, 1) << "screen_to_scene takes the height last";
    x = 0;
    y = 0;
    call(29, {pointer_argument(&x), pointer_argument(&y), 0});
    const float view_width = 320 * (500.0f / 4500.0f);
    EXPECT_NEAR(x, 1000 - view_width / 2, 1) << "the zoom delta is the fourth argument";
    call(30, {0});
    call(0);
}

// The threads of this process, by id.
std::vector<DWORD> process_threads()
{
    std::vector<DWORD> threads;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return threads;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            threads.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return threads;
}

// A host that starts the module twice over, draws after each start, and
// finally unloads it: the second initialize while running changes nothing,
// every start draws, and nothing of the module outlives FreeLibrary.
TEST(shell_life_cycle, a_host_restarts_draws_and_unloads_the_module)
{
    ASSERT_EQ(GetModuleHandleA("vistal3.dll"), nullptr) << "the slot suite has let the module go";
    const size_t threads_before = process_threads().size();
    HMODULE module = LoadLibraryA("vistal3.dll");
    ASSERT_NE(module, nullptr);
    auto create = function_cast<create_vistal_shell_function>(GetProcAddress(module, "CreateVistalShell"));
    ASSERT_NE(create, nullptr);
    auto call = [&](uint32_t slot, std::initializer_list<uint64_t> arguments) {
        const slot_call_outcome outcome = call_slot(create(), slot, slot_signatures[slot], arguments);
        EXPECT_EQ(outcome.fault, "");
        return outcome.result;
    };

    test_window window(200, 150, true, screen_reading_left, screen_reading_top);
    ASSERT_NE(window.handle(), nullptr);
    const uint32_t colours[2] = {0xFF0000, 0x00FF00};
    auto draw_and_look = [&](uint32_t colour, const char* when) {
        const box_primitive box = {0, 0, 0, 200, 150, 0, colour};
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_EQ(call(26, {0, 0}), 1u) << when;
            call(19, {1, pointer_argument(&box), primitive_kind_box, 1});
            call(27, {});
        }
        EXPECT_EQ(capture_client(window.handle(), 200, 150)[75 * 200 + 100], colour) << when;
    };

    ASSERT_EQ(call(1, {pointer_argument(window.handle()), 200, 150, 0}), 1u);
    EXPECT_EQ(call(1, {pointer_argument(window.handle()), 200, 150, 0}), 0u) << "a second start while running";
    draw_and_look(colours[0], "after the refused second start");
    call(0, {});
    ASSERT_EQ(call(1, {pointer_argument(window.handle()), 200, 150, 0}), 1u);
    draw_and_look(colours[1], "after a shutdown and a new start");
    call(0, {});

    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("vistal3.dll"), nullptr);
    // A thread of the module still running now would run unmapped code.
    // Wine's own threads of the released device may take a moment to end.
    size_t threads_after = process_threads().size();
    for (int wait = 0; wait < 150 && threads_after != threads_before; ++wait) {
        Sleep(20);
        threads_after = process_threads().size();
    }
    EXPECT_EQ(threads_after, threads_before) << "the loader thread ended with shutdown";
}

}  // namespace
