// Scaling a rectangle of A8R8G8B8 pixels to another size, one output row at
// a time, so that a whole scaled copy of a large image is never held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A rectangle inside a larger image: `stride` pixels from one row to the next.
struct pixel_view {
    const uint32_t* pixels;
    size_t stride;
    uint32_t width;
    uint32_t height;
};

enum class resample_kind {
    // The top-left output-sized part of the source, unscaled.
    copy,
    // The nearest source pixel to each output pixel's centre.
    point,
    // Bilinear where an axis grows, an area average where it shrinks, so
    // that no source pixel is skipped; an axis of equal size is copied.
    // Edges clamp; alpha is filtered like the colour channels (straight,
    // not premultiplied).
    smooth,
};

class image_resampler {
public:
    // Source pixels equal to color_key read as 0 (transparent black) before
    // filtering; a key of 0 changes nothing. For `copy`, the output may not
    // be larger than the source.
    image_resampler(const pixel_view& source, uint32_t out_width, uint32_t out_height, resample_kind kind,
                    uint32_t color_key);

    // Writes output row y (out_width pixels).
    void row(uint32_t y, uint32_t* out);

private:
    // Output pixel i reads `count` source pixels from `first` on, weighted by
    // weights[offset ...].
    struct taps {
        std::vector<uint32_t> first;
        std::vector<uint32_t> count;
        std::vector<uint32_t> offset;
        std::vector<float> weights;
    };
    static taps make_taps(uint32_t source_size, uint32_t out_size);
    static std::vector<uint32_t> nearest(uint32_t source_size, uint32_t out_size);

    uint32_t keyed(uint32_t pixel) const { return pixel == color_key_ ? 0 : pixel; }
    void smooth_row(uint32_t y, uint32_t* out);

    pixel_view source_;
    uint32_t out_width_;
    uint32_t out_height_;
    resample_kind kind_;
    uint32_t color_key_;
    std::vector<uint32_t> nearest_x_, nearest_y_;
    taps taps_x_, taps_y_;
    // One source row, filtered vertically: four floats (A, R, G, B) a pixel.
    std::vector<float> column_sums_;
};
