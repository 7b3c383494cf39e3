/*
 * Reads the whole front buffer into a system-memory surface and saves only the game's part of it.
 * save_screenshot_now finds that area and passes a pointer to its first pixel along with the
 * surface's full row pitch, so the savers crop without copying rows. Both savers start from the
 * same in-memory BMP: one hands it to the host's file object, the other puts it in a stream that
 * GDI+ decodes and encodes again as JPEG.
 */
#include "shell/screenshots.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstddef>
#include <cstdlib>
#include <cwchar>

#include "base/host_file_access.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "include/host_file.h"
#include "platform/d3dx_buffer.h"
#include "shell/bmp_image.h"

namespace {

// EncoderQuality, spelled out so that no GDI+ GUID library is needed.
const GUID encoder_quality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

// The part of the display to save, in display coordinates.
bool screenshot_rectangle(gpu_t* gpu, const D3DDISPLAYMODE& mode, RECT* out)
{
    const LONG width = static_cast<LONG>(mode.Width);
    const LONG height = static_cast<LONG>(mode.Height);
    const device_settings* device = gpu->get_device_settings();
    if (!device || !device->windowed) {
        *out = {0, 0, width, height};
        return true;
    }
    const device_creation_settings* creation = gpu->get_creation_settings();
    HWND window = creation ? creation->focus_window : nullptr;
    RECT client;
    if (!window || !GetClientRect(window, &client))
        return false;
    POINT top_left = {client.left, client.top};
    POINT bottom_right = {client.right, client.bottom};
    if (!ClientToScreen(window, &top_left) || !ClientToScreen(window, &bottom_right))
        return false;
    // A client area from (-20, 30) to (780, 630) on a 1024 x 768 display is cut to (0, 30) to
    // (780, 630), so the saved image is 780 x 600. The cut also keeps the later pixel reads inside
    // the surface, which is exactly as large as the display.
    RECT clipped = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    if (clipped.left < 0)
        clipped.left = 0;
    if (clipped.top < 0)
        clipped.top = 0;
    if (clipped.right > width)
        clipped.right = width;
    if (clipped.bottom > height)
        clipped.bottom = height;
    // After clipping, a window wholly off the display has its edges crossed or equal; this test
    // turns that into a failure, so the width and height computed later are at least 1.
    if (clipped.right <= clipped.left || clipped.bottom <= clipped.top)
        return false;
    *out = clipped;
    return true;
}

}  // namespace

bool save_screenshot_now(const char* file_name, uint32_t format, uint32_t quality)
{
    gpu_t* gpu = current_gpu;
    if (!gpu)
        return false;
    D3DDISPLAYMODE mode = {};
    if (FAILED(gpu->get_display_mode(&mode)) || mode.Width == 0 || mode.Height == 0)
        return false;
    RECT area;
    if (!screenshot_rectangle(gpu, mode, &area))
        return false;

    // The front buffer only comes whole, as A8R8G8B8 of the display's size.
    IDirect3DSurface9* copy = nullptr;
    if (!gpu->create_offscreen_plain_surface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy))
        return false;
    D3DLOCKED_RECT locked;
    // The surface is locked only once the front buffer has been copied into it. If either step
    // fails no lock is held, so releasing the surface is enough.
    if (!gpu->get_front_buffer_data(copy) || FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        copy->Release();
        return false;
    }
    // Each pixel takes 4 bytes: with a pitch of 4096, top 5 and left 10 start at byte 5 * 4096 +
    // 40 = 20520.
    const uint8_t* pixels = static_cast<const uint8_t*>(locked.pBits) +
                            static_cast<ptrdiff_t>(locked.Pitch) * area.top + static_cast<ptrdiff_t>(area.left) * 4;
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    const bool saved = format == 0 ? save_bmp_file(file_name, pixels, locked.Pitch, width, height)
                                   : save_jpeg_file(file_name, pixels, locked.Pitch, width, height, quality);
    // The savers read straight from the locked memory, so the unlock has to wait until they have
    // returned.
    copy->UnlockRect();
    copy->Release();
    return saved;
}

bool save_bmp_file(const char* name, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height)
{
    ID3DXBuffer* image = nullptr;
    if (!build_bmp_image(&image, pixels, pitch, width, height))
        return false;
    host_output_file* file = g_CreateFile ? g_CreateFile(name) : nullptr;
    if (!file) {
        image->Release();
        return false;
    }
    const uint32_t size = image->GetBufferSize();
    // A short write counts as failure, but the file is closed and the image released either way.
    const bool written = file->write(image->GetBufferPointer(), size) == size;
    file->close();
    image->Release();
    return written;
}

int32_t find_image_encoder(const wchar_t* mime_type, CLSID* out)
{
    UINT count = 0;
    UINT size = 0;
    // The first call only asks for the size in bytes of the whole encoder list; zero means there
    // is nothing to search.
    if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return -1;
    // The size covers the codec records and the strings they point to, so it is more than count
    // times the record size. The block must stay allocated until the comparisons are done.
    auto* codecs = static_cast<Gdiplus::ImageCodecInfo*>(std::malloc(size));
    if (!codecs)
        return -1;
    int32_t found = -1;
    if (Gdiplus::DllExports::GdipGetImageEncoders(count, size, codecs) == Gdiplus::Ok) {
        for (UINT i = 0; i < count; ++i) {
            if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, mime_type) == 0) {
                *out = codecs[i].Clsid;
                found = static_cast<int32_t>(i);
                break;
            }
        }
    }
    std::free(codecs);
    return found;
}

bool open_bmp_stream(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height, IStream** out)
{
    ID3DXBuffer* image = nullptr;
    if (!build_bmp_image(&image, pixels, pitch, width, height))
        return false;
    IStream* stream = nullptr;
    // TRUE ties the global memory to the stream, so the last Release frees it and no separate
    // handle has to be kept.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) {
        image->Release();
        return false;
    }
    ULARGE_INTEGER stream_size;
    stream_size.QuadPart = image->GetBufferSize();
    ULONG written = 0;
    // The stream gets its full size before the write, and the byte count is checked because a
    // successful result alone does not prove that everything was written.
    const bool filled = SUCCEEDED(stream->SetSize(stream_size)) &&
                        SUCCEEDED(stream->Write(image->GetBufferPointer(), image->GetBufferSize(), &written)) &&
                        written == image->GetBufferSize();
    image->Release();
    LARGE_INTEGER start;
    start.QuadPart = 0;
    // The write leaves the position at the end, where a reader that starts
    // where it is put would find nothing.
    if (!filled || FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) {
        stream->Release();
        return false;
    }
    *out = stream;
    return true;
}

bool save_jpeg_file(const char* name, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                    uint32_t quality)
{
    // GDI+ encodes only what it has decoded, so it reads the bitmap back.
    IStream* stream = nullptr;
    if (!open_bmp_stream(pixels, pitch, width, height, &stream))
        return false;

    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput startup;
    startup.GdiplusVersion = 1;
    startup.DebugEventCallback = nullptr;
    startup.SuppressBackgroundThread = FALSE;
    startup.SuppressExternalCodecs = FALSE;
    // GDI+ is started for this one save; from here on every exit must shut it down and release the
    // stream.
    if (Gdiplus::GdiplusStartup(&token, &startup, nullptr) != Gdiplus::Ok) {
        stream->Release();
        return false;
    }
    CLSID encoder;
    wchar_t wide_name[510];
    // The length -1 converts the terminating zero too, so a name needing more than 510 wide
    // characters makes the conversion return 0 and the save fail instead of using a cut name.
    if (find_image_encoder(L"image/jpeg", &encoder) == -1 ||
        MultiByteToWideChar(CP_ACP, 0, name, -1, wide_name, 510) == 0) {
        Gdiplus::GdiplusShutdown(token);
        stream->Release();
        return false;
    }
    // The encoder parameters hold only a pointer to this variable, so it must stay in scope until
    // the image has been saved.
    ULONG quality_value = quality;
    Gdiplus::EncoderParameters parameters;
    parameters.Count = 1;
    parameters.Parameter[0].Guid = encoder_quality;
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    parameters.Parameter[0].Value = &quality_value;

    Gdiplus::GpImage* decoded = nullptr;
    bool saved = false;
    if (Gdiplus::DllExports::GdipLoadImageFromStream(stream, &decoded) == Gdiplus::Ok && decoded)
        saved = Gdiplus::DllExports::GdipSaveImageToFile(decoded, wide_name, &encoder, &parameters) == Gdiplus::Ok;
    // GDI+ may read from the stream for as long as the image lives, so the image goes first, then
    // the stream, and the shutdown comes last.
    if (decoded)
        Gdiplus::DllExports::GdipDisposeImage(decoded);
    stream->Release();
    Gdiplus::GdiplusShutdown(token);
    return saved;
}
