/*
 * Produces scaled rows of A8R8G8B8 pixels on demand. The constructor settles the method and
 * precomputes, separately for each axis, either nearest-pixel indices or lists of weighted source
 * pixels; row then only looks these up. Colour keying happens as source pixels are read, ahead of
 * any weighting. Smooth rows share one scratch buffer inside the object, so calls on the same
 * resampler must not overlap, though rows may be asked for in any order.
 */
#include "platform/image/surface_resampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

image_resampler::image_resampler(const pixel_view& source, uint32_t out_width, uint32_t out_height,
                                 resample_kind kind, uint32_t color_key)
    : source_(source), out_width_(out_width), out_height_(out_height), kind_(kind), color_key_(color_key)
{
    // At equal size both other methods would read each pixel once with full weight, so a plain
    // copy gives the same result without tables. The colour key still applies.
    if (kind_ != resample_kind::copy && out_width == source.width && out_height == source.height) {
        kind_ = resample_kind::copy;
    }
    if (kind_ == resample_kind::point) {
        nearest_x_ = nearest(source.width, out_width);
        nearest_y_ = nearest(source.height, out_height);
    } else if (kind_ == resample_kind::smooth) {
        taps_x_ = make_taps(source.width, out_width);
        taps_y_ = make_taps(source.height, out_height);
        column_sums_.resize(size_t(source.width) * 4);
    }
}

std::vector<uint32_t> image_resampler::nearest(uint32_t source_size, uint32_t out_size)
{
    std::vector<uint32_t> index(out_size);
    for (uint32_t i = 0; i < out_size; ++i) {
        // The source pixel under output centre i + 0.5.
        const uint64_t at = (uint64_t(2) * i + 1) * source_size / (uint64_t(2) * out_size);
        index[i] = uint32_t(std::min<uint64_t>(at, source_size - 1));
    }
    return index;
}

image_resampler::taps image_resampler::make_taps(uint32_t source_size, uint32_t out_size)
{
    taps t;
    t.first.resize(out_size);
    t.count.resize(out_size);
    t.offset.resize(out_size);
    auto add = [&t](uint32_t i, uint32_t first, std::initializer_list<float> weights) {
        t.first[i] = first;
        t.count[i] = uint32_t(weights.size());
        // Must be read before the insert below, while the size of weights is still the position of
        // this pixel's first weight.
        t.offset[i] = uint32_t(t.weights.size());
        t.weights.insert(t.weights.end(), weights);
    };
    for (uint32_t i = 0; i < out_size; ++i) {
        if (out_size == source_size) {
            add(i, i, {1.0f});
        } else if (out_size > source_size) {
            // Bilinear between the two source centres around this one.
            const double at = (i + 0.5) * source_size / out_size - 0.5;
            const double below = std::floor(at);
            const float frac = float(at - below);
            // Signed, because the first output centres can lie left of the first source centre.
            // From 2 pixels to 4, at is -0.25, 0.25, 0.75 and 1.25: the outer two clamp to an end
            // pixel, the inner two mix 0.75/0.25 and 0.25/0.75.
            const int64_t lo = int64_t(below);
            if (lo < 0) {
                add(i, 0, {1.0f});
            } else if (lo + 1 >= int64_t(source_size)) {
                add(i, source_size - 1, {1.0f});
            } else {
                add(i, uint32_t(lo), {1.0f - frac, frac});
            }
        } else {
            // Output pixel i spans [i * source, (i + 1) * source) and source
            // pixel j spans [j * out, (j + 1) * out), in units of 1/out of a
            // source pixel; each source pixel weighs by its overlap.
            const uint64_t lo = uint64_t(i) * source_size, hi = lo + source_size;
            const uint32_t first = uint32_t(lo / out_size);
            // hi is exclusive. Without the - 1 the last output pixel would reach index
            // source_size, one past the end.
            const uint32_t last = uint32_t((hi - 1) / out_size);
            t.first[i] = first;
            t.count[i] = last - first + 1;
            t.offset[i] = uint32_t(t.weights.size());
            for (uint32_t j = first; j <= last; ++j) {
                const uint64_t overlap = std::min<uint64_t>(hi, uint64_t(j + 1) * out_size) -
                                         std::max<uint64_t>(lo, uint64_t(j) * out_size);
                // The overlaps of one output pixel add up to source_size, so its weights sum to 1.
                // From 5 pixels to 2, the first output weighs pixels 0, 1 and 2 by 0.4, 0.4 and
                // 0.2.
                t.weights.push_back(float(double(overlap) / source_size));
            }
        }
    }
    return t;
}

void image_resampler::row(uint32_t y, uint32_t* out)
{
    // y isn't checked; it must be below the output height.
    switch (kind_) {
    case resample_kind::copy: {
        const uint32_t* in = source_.pixels + size_t(y) * source_.stride;
        for (uint32_t x = 0; x < out_width_; ++x) out[x] = keyed(in[x]);
        return;
    }
    case resample_kind::point: {
        const uint32_t* in = source_.pixels + size_t(nearest_y_[y]) * source_.stride;
        for (uint32_t x = 0; x < out_width_; ++x) out[x] = keyed(in[nearest_x_[x]]);
        return;
    }
    case resample_kind::smooth:
        smooth_row(y, out);
        return;
    }
}

void image_resampler::smooth_row(uint32_t y, uint32_t* out)
{
    // Vertical first, into one row of sums, then horizontal from it: the
    // two passes commute, and this order needs only a row of scratch.
    float* sums = column_sums_.data();
    // The sums accumulate, so whatever the previous row left has to be cleared.
    std::fill(column_sums_.begin(), column_sums_.end(), 0.0f);
    const uint32_t width = source_.width;
    for (uint32_t k = 0; k < taps_y_.count[y]; ++k) {
        const uint32_t* in = source_.pixels + size_t(taps_y_.first[y] + k) * source_.stride;
        const float w = taps_y_.weights[taps_y_.offset[y] + k];
        for (uint32_t x = 0; x < width; ++x) {
            // Keyed pixels add zero to all four sums, so the border of a keyed area fades towards
            // transparent black.
            const uint32_t p = keyed(in[x]);
            sums[x * 4 + 0] += w * float(p >> 24);
            sums[x * 4 + 1] += w * float(p >> 16 & 0xFF);
            sums[x * 4 + 2] += w * float(p >> 8 & 0xFF);
            sums[x * 4 + 3] += w * float(p & 0xFF);
        }
    }
    // Rounds to nearest; the cap keeps a sum that drifted above 255 from spilling into the
    // neighbouring channel when shifted.
    auto channel = [](float v) { return uint32_t(std::min(v + 0.5f, 255.0f)); };
    for (uint32_t x = 0; x < out_width_; ++x) {
        const float* from = sums + size_t(taps_x_.first[x]) * 4;
        const float* w = taps_x_.weights.data() + taps_x_.offset[x];
        float a = 0, r = 0, g = 0, b = 0;
        for (uint32_t k = 0; k < taps_x_.count[x]; ++k) {
            a += w[k] * from[k * 4 + 0];
            r += w[k] * from[k * 4 + 1];
            g += w[k] * from[k * 4 + 2];
            b += w[k] * from[k * 4 + 3];
        }
        out[x] = channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
}
