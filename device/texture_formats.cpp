/*
 * Ranks the texture formats a device offers, picks one of the winners for an image, and fits image
 * sizes to the adapter's limits. Choosing sorts the same list four times with different wants and
 * keeps the front entry each time; picking then only reads those four results. The wants travel
 * through a global because qsort hands its comparator no context, so sorts must not overlap. Size
 * fitting shares no state with the rest and works from the caps passed in.
 */
#include "device/texture_formats.h"

#include <cstdlib>

#include "base/settings.h"

texture_format_wants_t texture_format_wants = {0, 0, false};
D3DFORMAT compressed_alpha_texture_format = D3DFMT_UNKNOWN;
D3DFORMAT compressed_texture_format = D3DFMT_UNKNOWN;
D3DFORMAT alpha_texture_format = D3DFMT_UNKNOWN;
D3DFORMAT plain_texture_format = D3DFMT_UNKNOWN;
bool texture_formats_chosen = false;

namespace {

// Color is the bit count of the narrowest colour channel, so R5G6B5 counts as 5.
struct format_bits {
    uint8_t color;
    uint8_t alpha;
};

// Formats 20 to 36 in order; every other format has no bits.
constexpr format_bits uncompressed_bits[] = {
    {8, 0},   {8, 8}, {8, 0},   {5, 0},  {5, 0}, {5, 1},  {4, 4},  {2, 0}, {0, 8},
    {2, 8},   {4, 0}, {10, 2},  {8, 8},  {8, 0}, {0, 0},  {10, 2}, {16, 16},
};

format_bits bits_of(D3DFORMAT format)
{
    const uint32_t f = static_cast<uint32_t>(format);
    // DXT codes lie far above this range, so compressed formats report zero bits here and must be
    // told apart with dxt_number.
    if (f < D3DFMT_R8G8B8 || f > D3DFMT_A16B16G16R16)
        return {0, 0};
    return uncompressed_bits[f - D3DFMT_R8G8B8];
}

bool is_power_of_two(int32_t value)
{
    // The lower bound matters: 0 would pass the bit test alone.
    return value >= 1 && (value & (value - 1)) == 0;
}

int compare_for_qsort(const void* a, const void* b)
{
    return compare_texture_formats(static_cast<const D3DFORMAT*>(a), static_cast<const D3DFORMAT*>(b));
}

int sign(int64_t value)
{
    // Reduced to a sign because a 64-bit difference may not fit the int that qsort expects.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

struct shortfalls {
    float worst;
    float color;
    int64_t excess;
};

// Shortfalls are fractions of the wanted bits. Wanting 8 and 8, R5G6B5 lacks all alpha (1.0) and
// 3/8 of colour (0.375), so its worst is 1.0. A want of 0 is never divided by, since no bit count
// is below it.
shortfalls shortfalls_of(D3DFORMAT format)
{
    const format_bits bits = bits_of(format);
    const texture_format_wants_t& want = texture_format_wants;
    const float alpha_short =
        bits.alpha < want.alpha_bits ? float(want.alpha_bits - bits.alpha) / float(want.alpha_bits) : 0.0f;
    const float color_short =
        bits.color < want.color_bits ? float(want.color_bits - bits.color) / float(want.color_bits) : 0.0f;
    const float worst = alpha_short > color_short ? alpha_short : color_short;
    // Surplus counts only when nothing is missing, with colour weighted for three channels.
    // Wanting 4 and 4, A8R8G8B8 scores 4 + 3 * 4 = 16 and A4R4G4B4 scores 0, so the smaller format
    // wins.
    const int64_t excess = worst == 0.0f ? (int64_t(bits.alpha) - want.alpha_bits) +
                                               3 * (int64_t(bits.color) - want.color_bits)
                                         : 0;
    return {worst, color_short, excess};
}

uint64_t next_power_of_two(uint64_t value)
{
    // Zero gives 1, which keeps the aspect ratio divisions in fit_texture_size_for away from a
    // zero divisor.
    uint64_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

uint64_t largest_power_of_two_within(uint64_t value)
{
    if (value < 2)
        return 1;
    uint64_t p = 1;
    while (p * 2 <= value)
        p <<= 1;
    return p;
}

uint64_t ceil_div(uint64_t a, uint64_t b)
{
    return (a + b - 1) / b;
}

}  // namespace

uint32_t format_color_bits(D3DFORMAT format)
{
    return bits_of(format).color;
}

uint32_t format_alpha_bits(D3DFORMAT format)
{
    return bits_of(format).alpha;
}

uint32_t dxt_number(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_DXT1: return 1;
    case D3DFMT_DXT2: return 2;
    case D3DFMT_DXT3: return 3;
    case D3DFMT_DXT4: return 4;
    case D3DFMT_DXT5: return 5;
    default: return 0;
    }
}

int compare_texture_formats(const D3DFORMAT* a, const D3DFORMAT* b)
{
    const uint32_t dxt_a = dxt_number(*a);
    const uint32_t dxt_b = dxt_number(*b);
    if ((dxt_a != 0) != (dxt_b != 0)) {
        const bool a_compressed = dxt_a != 0;
        // Between a compressed and an uncompressed format only the preference decides; bit counts
        // are not consulted.
        return (a_compressed == texture_format_wants.compressed_first) ? -1 : 1;
    }
    if (dxt_a != 0) {
        // Sources with alpha want the best alpha DXT offers.
        const int order = sign(int64_t(dxt_a) - int64_t(dxt_b));
        // Below 2 wanted alpha bits DXT1 leads and DXT5 comes last; otherwise the order is
        // reversed.
        return texture_format_wants.alpha_bits < 2 ? order : -order;
    }
    const shortfalls sa = shortfalls_of(*a);
    const shortfalls sb = shortfalls_of(*b);
    if (sa.worst != sb.worst)
        return sa.worst < sb.worst ? -1 : 1;
    if (sa.color != sb.color)
        return sa.color < sb.color ? -1 : 1;
    // Formats with equal bits, such as A8R8G8B8 and A8B8G8R8, compare as 0, and qsort promises no
    // order between them.
    return sign(sa.excess - sb.excess);
}

void sort_texture_formats(D3DFORMAT* list, uint32_t count, uint32_t wanted_alpha_bits, uint32_t wanted_color_bits,
                          bool prefer_compressed)
{
    texture_format_wants = {wanted_alpha_bits, wanted_color_bits, prefer_compressed};
    if (list && count > 1)
        std::qsort(list, count, sizeof(D3DFORMAT), compare_for_qsort);
}

void choose_texture_formats_from(D3DFORMAT* offered, uint32_t count, bool enable_32bits_color)
{
    if (!offered || count == 0) {
        compressed_alpha_texture_format = compressed_texture_format = D3DFMT_UNKNOWN;
        alpha_texture_format = plain_texture_format = D3DFMT_UNKNOWN;
        texture_formats_chosen = true;
        return;
    }
    const uint32_t b = enable_32bits_color ? 8 : 4;
    sort_texture_formats(offered, count, b, b, true);
    // If the device offers no DXT format, the front entry is the best uncompressed one, so the
    // compressed choices can hold uncompressed formats.
    compressed_alpha_texture_format = offered[0];
    sort_texture_formats(offered, count, 0, b, true);
    compressed_texture_format = offered[0];
    sort_texture_formats(offered, count, b, b, false);
    alpha_texture_format = offered[0];
    sort_texture_formats(offered, count, 0, b, false);
    plain_texture_format = offered[0];
    texture_formats_chosen = true;
}

void forget_texture_formats()
{
    compressed_alpha_texture_format = compressed_texture_format = D3DFMT_UNKNOWN;
    alpha_texture_format = plain_texture_format = D3DFMT_UNKNOWN;
    texture_formats_chosen = false;
}

D3DFORMAT pick_texture_format_for(const caps_summary& caps, const int32_t* size, D3DFORMAT source)
{
    // DXT2 to DXT5 carry alpha though the bit table gives compressed formats
    // none; read as opaque, a DXT5 picture's transparency would be lost.
    const uint32_t dxt = dxt_number(source);
    // DXT1 is treated as opaque, as is any format outside the bit table other than DXT2 to DXT5.
    const bool no_alpha = format_alpha_bits(source) == 0 && (dxt < 2 || dxt > 5);
    const D3DFORMAT uncompressed = no_alpha ? plain_texture_format : alpha_texture_format;
    if (settings.use_compressed_texture_format == 0)
        return uncompressed;
    // Direct3D's conditional non-power-of-two support excludes compressed formats, so such images
    // stay uncompressed. An unknown size is assumed not to be a power of two.
    if (caps.texture_size_rule == texture_size_conditional_non_pow2 && settings.enable_conditional_non_pow2 != 0 &&
        (!size || !is_power_of_two(size[0]) || !is_power_of_two(size[1])))
        return uncompressed;
    return no_alpha ? compressed_texture_format : compressed_alpha_texture_format;
}

void fit_texture_size_for(const caps_summary& caps, bool allow_conditional_non_pow2, bool compressed,
                          uint32_t skip_levels, const uint32_t in[2], uint32_t out[2])
{
    // 64-bit throughout: ratio products and rounding up must not wrap.
    const uint64_t r = caps.max_texture_aspect_ratio;
    const uint64_t max_w = caps.max_texture_width;
    const uint64_t max_h = caps.max_texture_height;
    uint64_t w = in[0];
    uint64_t h = in[1];
    const bool pow2 = caps.texture_size_rule == texture_size_pow2_only ||
                      (caps.texture_size_rule == texture_size_conditional_non_pow2 && !allow_conditional_non_pow2);
    if (!pow2) {
        if (r != 0) {
            // The short side grows so that no detail is lost: with a ratio limit of 8, 1000 x 10
            // becomes 1000 x 125. A limit of 0 means no limit.
            if (w > r * h)
                h = ceil_div(w, r);
            if (h > r * w)
                w = ceil_div(h, r);
        }
        if (w > max_w || h > max_h) {
            w = w < max_w ? w : max_w;
            h = h < max_h ? h : max_h;
            // After clamping to the maximum the long side shrinks instead, because growing the
            // short one could pass the maximum again.
            if (r != 0) {
                if (w > r * h)
                    w = r * h;
                if (h > r * w)
                    h = r * w;
            }
        }
    } else {
        w = next_power_of_two(w);
        h = next_power_of_two(h);
        if (r != 0) {
            // With a limit of 8, 300 x 20 is first rounded to 512 x 32, a ratio of 16, and one
            // doubling of the height gives 512 x 64.
            while (w / h > r)
                h *= 2;
            while (h / w > r)
                w *= 2;
        }
        if (w > max_w || h > max_h) {
            // The maximum itself need not be a power of two: a limit of 1000 gives 512.
            w = largest_power_of_two_within(w < max_w ? w : max_w);
            h = largest_power_of_two_within(h < max_h ? h : max_h);
            if (r != 0) {
                while (w / h > r)
                    w /= 2;
                while (h / w > r)
                    h /= 2;
            }
        }
    }
    // Halving stops once either side reaches 1: 64 x 4 with three levels to skip ends at 16 x 1.
    for (uint32_t level = 0; level < skip_levels && w >= 2 && h >= 2; ++level) {
        w /= 2;
        h /= 2;
    }
    if (compressed) {
        // Powers of two above 4 are already whole DXT blocks, so only smaller sides need raising.
        if (pow2) {
            if (w <= 4)
                w = 4;
            if (h <= 4)
                h = 4;
        } else {
            // Rounds up to whole 4-texel blocks: 130 becomes 132 and 128 stays.
            const uint64_t raised_w = (w + 3) / 4 * 4;
            const uint64_t raised_h = (h + 3) / 4 * 4;
            if (raised_w <= max_w && raised_h <= max_h) {
                w = raised_w;
                h = raised_h;
            } else {
                w = raised_w >= 8 ? raised_w - 4 : raised_w;
                h = raised_h >= 8 ? raised_h - 4 : raised_h;
            }
        }
    }
    out[0] = w > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(w);
    out[1] = h > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(h);
}
