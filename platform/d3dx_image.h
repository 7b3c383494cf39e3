// The image-file half of the D3DX stand-in: what an image file in memory
// holds, and loading it into a surface of any texture format.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"

enum D3DXIMAGE_FILEFORMAT : uint32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_HDR = 7,
    D3DXIFF_PFM = 8,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (1 << 19)
#define D3DX_FILTER_SRGB_IN (1 << 21)
#define D3DX_FILTER_SRGB_OUT (2 << 21)
#define D3DX_FILTER_SRGB (3 << 21)

#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59u)

// Recognises the file by its content (BMP, PPM, DDS, JPEG, PNG, TGA, DIB,
// tried in that order) and reports its size and pixel format; the format
// has alpha bits exactly when the image carries alpha.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// Locked surface memory: rows of `pitch` bytes (for DXT formats, one row of
// 4x4 blocks), `width` x `height` pixels in `format`.
struct locked_surface {
    void* bits;
    int32_t pitch;
    D3DFORMAT format;
    uint32_t width;
    uint32_t height;
};

// The portable core of D3DXLoadSurfaceFromFileInMemory: decodes the file and
// writes src_rect of it (null: the whole image) into dest_rect of the surface
// (null: the whole surface), converting to the surface's format. With
// D3DX_FILTER_NONE the overlap is copied unscaled; with a linear, triangle
// or box filter the source rectangle is resampled to the destination's size;
// D3DX_FILTER_POINT resamples by nearest pixel. A colour key of 0 means none;
// otherwise pixels equal to it (A8R8G8B8) become transparent black.
HRESULT load_surface_memory_from_file_in_memory(const locked_surface& surface, const PALETTEENTRY* palette,
                                                const RECT* dest_rect, const void* data, UINT size,
                                                const RECT* src_rect, DWORD filter, D3DCOLOR color_key,
                                                D3DXIMAGE_INFO* info);

#if defined(_WIN32)
// Locks the surface, loads into it as above and unlocks it.
HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* surface, const PALETTEENTRY* palette,
                                        const RECT* dest_rect, const void* data, UINT size, const RECT* src_rect,
                                        DWORD filter, D3DCOLOR color_key, D3DXIMAGE_INFO* info);
#endif
