// The demo host: loads vistal3.dll the way a game client does, opens a
// window, draws a scene of boxes, frames, lines, pictures from a sprite file
// and a PNG, oriented pictures and wipes, text in a GBK system font and in a
// generated bitmap font with colour codes and wrapping, the statistics
// line, and placed objects (models, one with an afterimage trail, a board
// and effects: demo_objects.h), for a few frames and saves a screenshot.
#include <windows.h>
#include <d3d9.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "include/primitive_records.h"
#include "include/shell.h"
#include "include/text_draw_params.h"
#include "host/demo/demo_objects.h"
#include "host/demo/demo_pictures.h"
#include "platform/function_cast.h"
#include "tools/bitmap_font_fixtures.h"
#include "tools/image_fixtures.h"
#include "tools/pixel_font.h"
#include "tools/sprite_fixtures.h"

namespace {

const int width = 640;
const int height = 480;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

HWND open_window()
{
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    window_class.lpszClassName = "vistal3_demo";
    RegisterClassA(&window_class);
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowA("vistal3_demo", "vistal3 demo", WS_OVERLAPPEDWINDOW, 0, 0, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, window_class.hInstance, nullptr);
    if (window) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    return window;
}

void pump_messages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// The first adapter's name, asked of Direct3D directly.
void report_adapter()
{
    char path[MAX_PATH] = {};
    GetSystemDirectoryA(path, MAX_PATH);
    lstrcatA(path, "\\d3d9.dll");
    HMODULE library = LoadLibraryA(path);
    typedef IDirect3D9*(WINAPI * create_function)(UINT);
    auto create = library ? function_cast<create_function>(GetProcAddress(library, "Direct3DCreate9")) : nullptr;
    if (IDirect3D9* d3d = create ? create(D3D_SDK_VERSION) : nullptr) {
        D3DADAPTER_IDENTIFIER9 identifier = {};
        D3DDISPLAYMODE desktop = {};
        if (SUCCEEDED(d3d->GetAdapterIdentifier(0, 0, &identifier)))
            std::printf("demo: adapter 0: %s (%s)\n", identifier.Description, identifier.Driver);
        if (SUCCEEDED(d3d->GetAdapterDisplayMode(0, &desktop)))
            std::printf("demo: desktop %ux%u, format %u\n", desktop.Width, desktop.Height, desktop.Format);
        d3d->Release();
    }
    if (library)
        FreeLibrary(library);
}

const char* const sprite_file_name = "demo_sprite.spr";
const char* const picture_file_name = "demo_picture.png";
const char* const font_file_name = "demo_font.fnt";
const int font_scale = 2;  // the pixel font's letters at twice their size

// The pictures come from files the demo writes itself: a sprite of four
// numbered shapes (a 48 x 48 canvas) and a 48 x 32 landscape PNG.
bool write_picture_files()
{
    auto write = [](const char* name, const std::vector<uint8_t>& bytes) {
        FILE* file = std::fopen(name, "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written;
    };
    // The statistics line is on and text wraps between words; the font
    // file's glyphs are the pixel font's letters for the single-byte
    // characters.
    const std::string config = "[Client]\nshow_statistics=1\nword_wrap=1\n";
    return write(sprite_file_name, build_whole_sprite_file(numbered_shapes_sprite())) &&
           write(picture_file_name, encode_png(landscape_pixels(48, 32), 48, 32, false)) &&
           write(font_file_name, build_bitmap_font_file(pixel_bitmap_font(font_scale, gbk_single_byte_table()))) &&
           write("config.ini", std::vector<uint8_t>(config.begin(), config.end()));
}

picture_primitive picture_record(const char* name, uint32_t image_type, int16_t frame, float x0, float y0, float x1,
                                 float y1)
{
    picture_primitive record = {};
    record.x0 = x0;
    record.y0 = y0;
    record.x1 = x1;
    record.y1 = y1;
    record.image_type = image_type;
    std::strncpy(record.name, name, sizeof(record.name) - 1);
    record.frame = frame;
    return record;
}

// The host keeps its picture records from frame to frame: the module writes
// the resolved media handle into them, so later frames skip the name.
struct picture_scene {
    picture_primitive tiled = picture_record(picture_file_name, 0, 0, 20, 140, 300, 172);
    picture_primitive stretched = picture_record(sprite_file_name, picture_image_sprite_file, 0, 320, 140, 620, 220);
    picture_primitive sprite_frames[4] = {
        picture_record(sprite_file_name, picture_image_sprite_file, 0, 20, 190, 0, 0),
        picture_record(sprite_file_name, picture_image_sprite_file, 1, 100, 190, 0, 0),
        picture_record(sprite_file_name, picture_image_sprite_file, 2, 180, 190, 0, 0),
        picture_record(sprite_file_name, picture_image_sprite_file, 3, 260, 190, 0, 0),
    };
    // Flat under the default camera, below the ground box at the left; the
    // first corner is the picture's top left.
    picture_primitive world = picture_record(picture_file_name, 0, 0, -0.66f, -0.72f, -0.36f, -0.97f);
    oriented_picture_primitive oriented[6] = {};

    picture_scene()
    {
        tiled.flags = picture_tile_across;
        world.z1 = 0.0f;
        for (int i = 0; i < 6; ++i) {
            oriented[i].head = picture_record(sprite_file_name, picture_image_sprite_file, 0, 0, 0, 28, 0);
            const float angle = float(i) * 3.14159265f / 3.0f;
            oriented[i].origin_x = 520;
            oriented[i].origin_y = 330;
            oriented[i].target_x = 520 + 100 * std::cos(angle);
            oriented[i].target_y = 330 + 100 * std::sin(angle);
            oriented[i].distance = 60;
        }
    }
};

void draw_pictures(shell_t* shell, picture_scene& scene, int frame)
{
    shell->draw_primitives(1, &scene.tiled, primitive_kind_picture, true);
    shell->draw_primitives(1, &scene.stretched, primitive_kind_stretched_picture, true);
    shell->draw_primitives(4, scene.sprite_frames, primitive_kind_picture, true);
    // Not waited for: it appears once the loader has read the file.
    shell->draw_primitives(1, &scene.world, primitive_kind_picture, false);
    shell->draw_primitives(6, scene.oriented, primitive_kind_oriented_picture, true);
    wipe_primitive wipes[5];
    for (int i = 0; i < 5; ++i) {
        const float x = 330.0f + i * 40.0f;
        wipes[i] = {x, 400, 0, x + 32, 432, 0, 0xC0FF8040, float(i) / 5.0f + float(frame % 10) / 50.0f};
    }
    shell->draw_primitives(5, wipes, primitive_kind_wipe, true);
}

void draw_scene(shell_t* shell, int frame)
{
    // Screen space: a backdrop, translucent panels at each transparency
    // level, frames around them and a fan of lines.
    const box_primitive backdrop = {0, 0, 0, float(width), float(height), 0, 0x00203040};
    shell->draw_primitives(1, &backdrop, primitive_kind_box, true);
    std::vector<box_primitive> panels;
    std::vector<frame_primitive> frames;
    for (int i = 0; i < 8; ++i) {
        const float x = 20.0f + i * 76.0f;
        panels.push_back({x, 20, 0, x + 64, 120, 0, (uint32_t(i * 4) << 24) | 0xE0A020});
        frames.push_back({x - 2, 18, 0, x + 66, 122, 0, 0xFFFFFFFF, 0});
    }
    shell->draw_primitives(int32_t(panels.size()), panels.data(), primitive_kind_box, true);
    shell->draw_primitives(int32_t(frames.size()), frames.data(), primitive_kind_frame, true);
    std::vector<line_primitive> fan;
    for (int i = 0; i <= 16; ++i) {
        const float x = 20.0f + i * 37.5f + float(frame % 8);
        fan.push_back({320, 470, 0, x, 150, 0, 0xFFFFFFFF, 0xFF2080FF});
    }
    shell->draw_primitives(int32_t(fan.size()), fan.data(), primitive_kind_line, true);

    // The world under the default camera: a sloped box and its outline.
    const box_primitive ground = {-0.6f, -0.7f, 0.2f, 0.6f, -0.1f, 0.8f, 0x0840C060};
    shell->draw_primitives(1, &ground, primitive_kind_box, false);
    const frame_primitive outline = {-0.6f, -0.7f, 0.2f, 0.6f, -0.1f, 0.8f, 0xFFFFFF00, 0};
    shell->draw_primitives(1, &outline, primitive_kind_frame, false);
}

// Text sizes the demo registers its fonts under.
const int32_t system_text = 16;
// Single-byte characters advance half the text size: the font file's is
// twice its glyph width, so that its letters stand side by side.
const int32_t file_text = 2 * pixel_font_cell_width(font_scale);
const int32_t statistics_text = 14;  // the statistics line's size

void register_fonts(shell_t* shell)
{
    // A face Wine does not have: with charset 134 it falls back to its CJK
    // font, which draws GBK codes.
    shell->register_font("@NoSuchFace,16,0", 134, system_text);
    shell->register_font("@NoSuchFace,14,0", 0, statistics_text);
    shell->register_font(font_file_name, 134, file_text);
}

void draw_texts(shell_t* shell)
{
    // "zhong wen" and "han zi" in GBK, around Latin text.
    const char* gbk = "\xd6\xd0\xce\xc4 GBK \xba\xba\xd7\xd6 text";
    shell->draw_text(system_text, gbk, 0, 20, 250, 0xFFFFFFFF, 0, screen_z, 0xFF203080);
    // The generated font: a colour code for green, back, a yellow border,
    // wrapped at 240 pixels.
    const char coded[] = "Generated \x02\x40\xE0\x40green\x03 and \x04\xE0\xE0\x20" "bordered\x05 text that wraps";
    text_draw_params params = {};
    params.x = 20;
    params.y = 280;
    params.z = screen_z;
    params.line_count = 10;
    params.fill_colour = 0xFFFFFFFF;
    params.border_colour = no_border_colour;
    params.icon_scale_percent = 100;
    params.line_spacing = 2;
    shell->draw_text_ex(file_text, &params, coded, int32_t(sizeof(coded) - 1), 240);
}

// Under Wine the front buffer reads back black, so the demo also keeps
// what the window shows, captured through GDI.
bool save_window_capture(HWND window, const char* path)
{
    HDC screen = GetDC(nullptr);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const DWORD stride = (width * 3 + 3) & ~3u;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    header.bfSize = header.bfOffBits + stride * height;
    bool saved = false;
    if (FILE* file = std::fopen(path, "wb")) {
        saved = std::fwrite(&header, sizeof(header), 1, file) == 1 &&
                std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, file) == 1 &&
                std::fwrite(bits, 1, stride * height, file) == stride * height;
        std::fclose(file);
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return saved;
}

}  // namespace

// Files the demo writes go beside it, where the host library's root is.
static void enter_program_folder()
{
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    for (DWORD i = n; i > 0; --i)
        if (path[i - 1] == '\\' || path[i - 1] == '/') {
            path[i - 1] = 0;
            SetCurrentDirectoryA(path);
            return;
        }
}

int main()
{
    enter_program_folder();
    if (!write_picture_files() || !write_object_files()) {
        std::printf("demo: the picture files could not be written beside the program\n");
        return 1;
    }
    HMODULE module = LoadLibraryA("vistal3.dll");
    if (!module) {
        std::printf("demo: vistal3.dll could not be loaded (error %lu)\n", GetLastError());
        return 1;
    }
    auto create = function_cast<create_vistal_shell_function>(GetProcAddress(module, "CreateVistalShell"));
    if (!create) {
        std::printf("demo: vistal3.dll has no CreateVistalShell\n");
        return 1;
    }
    shell_t* shell = create();
    HWND window = open_window();
    if (!window) {
        std::printf("demo: the window could not be created\n");
        return 1;
    }
    report_adapter();

    if (!shell->initialize(window, width, height, false)) {
        std::printf("demo: initialize on a %dx%d window failed\n", width, height);
        shell->shutdown();
        return 1;
    }
    display_mode_option mode = {};
    shell->get_option(shell_option_display_mode, &mode, 0);
    std::printf("demo: initialized: %s %dx%d\n", mode.fullscreen ? "full screen" : "windowed", mode.width, mode.height);

    register_fonts(shell);
    int drawn = 0;
    picture_scene pictures;
    // Long enough for the statistics line's first rate (after 500 ms).
    const int frame_count = 40;
    {
        object_scene objects(shell);
        for (int frame = 0; frame < frame_count; ++frame) {
            pump_messages();
            if (!shell->begin_frame(0, 0))
                continue;
            draw_scene(shell, frame);
            objects.draw(frame, frame_count);
            draw_pictures(shell, pictures, frame);
            draw_texts(shell);
            shell->end_frame();
            ++drawn;
            Sleep(20);
        }
        std::printf("demo: %d frames drawn\n", drawn);
        pump_messages();
        const bool shot = shell->save_screenshot("demo_screenshot.bmp", 0, 0);
        std::printf("demo: screenshot demo_screenshot.bmp %s\n", shot ? "saved" : "failed");
    }
    const bool capture = save_window_capture(window, "demo_window.bmp");
    std::printf("demo: window capture demo_window.bmp %s\n", capture ? "saved" : "failed");

    shell->shutdown();
    std::printf("demo: shut down\n");
    DestroyWindow(window);
    FreeLibrary(module);
    return drawn > 0 && capture ? 0 : 1;
}
