// Which form a file is, by its content alone: the forms with a magic first,
// then TGA (no magic: its header must hold together), then a headerless DIB.
// The first probe that accepts the bytes decides; a file that then fails to
// parse is refused rather than tried as something else.
#include <new>
#include <utility>

#include "platform/image/image_codecs.h"

namespace {

struct image_form {
    image_probe_fn probe;
    image_read_fn read;
};

constexpr image_form forms_in_order[] = {
    {bmp_probe, bmp_read}, {ppm_probe, ppm_read}, {dds_probe, dds_read}, {jpeg_probe, jpeg_read},
    {png_probe, png_read}, {tga_probe, tga_read}, {dib_probe, dib_read},
};

const image_form* find_form(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        return nullptr;
    for (const image_form& form : forms_in_order)
        if (form.probe(data, size))
            return &form;
    return nullptr;
}

}  // namespace

bool read_image_info(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info)
{
    const image_form* form = find_form(data, size);
    if (!form || !info)
        return false;
    D3DXIMAGE_INFO found = {};
    if (!form->read(data, size, &found, nullptr))
        return false;
    *info = found;
    return true;
}

bool decode_image(const uint8_t* data, size_t size, decoded_image* out)
{
    const image_form* form = find_form(data, size);
    if (!form || !out)
        return false;
    try {
        decoded_image image;
        if (!form->read(data, size, &image.info, &image))
            return false;
        if (image.pixels.size() != size_t(image.width) * image.height || image.pixels.empty())
            return false;
        *out = std::move(image);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info)
{
    if (!data || size == 0 || !info)
        return D3DERR_INVALIDCALL;
    return read_image_info(static_cast<const uint8_t*>(data), size, info) ? D3D_OK : D3DXERR_INVALIDDATA;
}
