// Which texture format and size an image gets on this adapter.
#pragma once

#include <cstdint>

#include "device/caps_summary.h"
#include "platform/d3d9_base.h"

uint32_t format_color_bits(D3DFORMAT format);
uint32_t format_alpha_bits(D3DFORMAT format);
// 1 to 5 for DXT1 to DXT5, else 0.
uint32_t dxt_number(D3DFORMAT format);

// The context of compare_texture_formats.
struct texture_format_wants_t {
    uint32_t alpha_bits;
    uint32_t color_bits;
    bool compressed_first;
};
extern texture_format_wants_t texture_format_wants;

// Negative when a comes first under texture_format_wants.
int compare_texture_formats(const D3DFORMAT* a, const D3DFORMAT* b);
void sort_texture_formats(D3DFORMAT* list, uint32_t count, uint32_t wanted_alpha_bits, uint32_t wanted_color_bits,
                          bool prefer_compressed);

// The four formats, chosen once per device from what it offers;
// D3DFMT_UNKNOWN until then.
extern D3DFORMAT compressed_alpha_texture_format;
extern D3DFORMAT compressed_texture_format;
extern D3DFORMAT alpha_texture_format;
extern D3DFORMAT plain_texture_format;
extern bool texture_formats_chosen;

// Chooses the four formats from the formats the device offers as textures
// (sorted in place); wanted bits are 8 with 32-bit colour, else 4.
void choose_texture_formats_from(D3DFORMAT* offered, uint32_t count, bool enable_32bits_color);

// Back to unchosen: the next device, perhaps of another adapter or colour
// depth, chooses its own.
void forget_texture_formats();

// One of the four for a source image of this format and size (size may be
// null when unknown).
D3DFORMAT pick_texture_format_for(const caps_summary& caps, const int32_t* size, D3DFORMAT source);

// A texture size the adapter accepts for a wanted size: power-of-two rule,
// aspect ratio, maximum size, skipped levels and the DXT block size.
void fit_texture_size_for(const caps_summary& caps, bool allow_conditional_non_pow2, bool compressed,
                          uint32_t skip_levels, const uint32_t in[2], uint32_t out[2]);

class gpu_t;
// The same through an adapter object, for the callers that hold one.
void fit_texture_size(gpu_t* gpu, bool allow_conditional_non_pow2, bool compressed, uint32_t skip_levels,
                      const uint32_t in[2], uint32_t out[2]);
D3DFORMAT pick_texture_format(const int32_t* size, D3DFORMAT source);
void choose_texture_formats();
bool init_texture_formats();
