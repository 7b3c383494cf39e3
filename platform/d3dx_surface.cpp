/*
 * Decodes an image file held in memory and writes it into an already locked surface, turning each
 * kind of failure into its own HRESULT.
 */
#include <new>

#include "platform/d3dx_image.h"
#include "platform/image/decoded_image.h"
#include "platform/image/surface_formats.h"

// The palette only matters for palettized surfaces, which are not loadable.
HRESULT load_surface_memory_from_file_in_memory(const locked_surface& surface, const PALETTEENTRY* /*palette*/,
                                                const RECT* dest_rect, const void* data, UINT size,
                                                const RECT* src_rect, DWORD filter, D3DCOLOR color_key,
                                                D3DXIMAGE_INFO* info)
{
    if (!data || size == 0 || !surface.bits || !is_loadable_surface_format(surface.format)) {
        return D3DERR_INVALIDCALL;
    }
    decoded_image image;
    // Growing the pixel vector can throw; catching that here keeps the exception from crossing the
    // HRESULT interface.
    try {
        if (!decode_image(static_cast<const uint8_t*>(data), size, &image)) return D3DXERR_INVALIDDATA;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Set before the write, so a caller gets the info even when the write fails.
    if (info) *info = image.info;
    return write_image_to_surface(surface, dest_rect, image, src_rect, filter, color_key);
}
