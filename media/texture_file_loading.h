// Decodes an image file held in memory into level 0 of a texture: the
// source rectangle of the image into the destination rectangle of the level.
#pragma once

#include "platform/d3d9_base.h"

class ID3DXBuffer;

HRESULT load_image_file_into_texture(IDirect3DTexture9* texture, ID3DXBuffer* file, const RECT& destination,
                                     const RECT& source, DWORD filter);
