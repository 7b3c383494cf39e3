// An image file read whole through the host and decoded into one managed
// texture: what texture media and picture sprites share. The file is held
// from the read until the texture is filled, the texture from then until
// release; the two media differ only in the texture's size and where the
// image goes in it.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"
#include "platform/d3dx_image.h"

class ID3DXBuffer;

struct image_file_texture {
    ID3DXBuffer* file_data = nullptr;
    IDirect3DTexture9* texture = nullptr;

    // Leaves file_data null when the file cannot be read.
    void read(const char* name);
    // The image's description; false when no file was read, and false with
    // everything released when the file holds no image or no device exists.
    bool describe(D3DXIMAGE_INFO* info);
    // Makes the texture and decodes the source rectangle of the image into
    // its destination rectangle, then lets the file go; a failure releases
    // everything. Does nothing when no file is held.
    void fill(uint32_t width, uint32_t height, D3DFORMAT format, const RECT& destination, const RECT& source,
              DWORD filter);
    void release();
};
