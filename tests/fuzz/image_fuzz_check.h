// What every image fuzz target checks of an input: whatever it is, info and
// decoding do not crash, and a decoded image agrees with the info.
#pragma once

#include <cstdlib>
#include <cstring>

#include "platform/image/decoded_image.h"

inline void check_image_input(const uint8_t* data, size_t size)
{
    D3DXIMAGE_INFO info = {};
    const bool info_ok = read_image_info(data, size, &info);
    decoded_image image;
    if (!decode_image(data, size, &image))
        return;
    if (!info_ok || std::memcmp(&info, &image.info, sizeof(info)) != 0)
        std::abort();
    if (image.width != info.Width || image.height != info.Height ||
        image.pixels.size() != size_t(image.width) * image.height)
        std::abort();
}
