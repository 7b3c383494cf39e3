/*
 * Turns sprite arguments, measurements and surface formats into small records and codes. The
 * functions keep no state, and only the record for a ground sprite also depends on the settings,
 * read at the moment of the call.
 */
#include "shell/sprite_operation_rules.h"

#include <cmath>
#include <cstring>

#include "base/settings.h"

render_target_sprite_params render_target_params_for(const char* name, uint32_t width, uint32_t height)
{
    // sizeof counts the terminating zero; left in, only a name equal to the bare prefix would
    // match.
    const size_t prefix_length = sizeof(ground_sprite_prefix) - 1;
    if (name && std::strncmp(name, ground_sprite_prefix, prefix_length) == 0)
        return {width, height, static_cast<uint32_t>(settings.ground_detail_level),
                static_cast<uint32_t>(settings.ground_alpha_bits), 1};
    return {width, height, 0, 1, 0};
}

uint16_t truncated_frame_interval(float interval)
{
    // Converting a float outside the integer's range is undefined.
    if (!(std::fabs(interval) < 9.2e18f))
        return 0;
    // Going through int64_t lets negatives wrap: -1.5 gives 65535, and 70000 gives 4464. NaN fails
    // the test above and gives 0.
    return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(interval)));
}

sprite_info make_sprite_info(uint32_t frame_count, float frame_interval, const int32_t canvas[2],
                             const int32_t anchor[2], uint32_t info_word)
{
    // Wraps and does not clamp: an anchor of -3 is stored as 65533.
    auto low = [](uint32_t value) { return static_cast<uint16_t>(value & 0xFFFFu); };
    return {low(frame_count),
            truncated_frame_interval(frame_interval),
            low(static_cast<uint32_t>(canvas[0])),
            low(static_cast<uint32_t>(canvas[1])),
            low(static_cast<uint32_t>(anchor[0])),
            low(static_cast<uint32_t>(anchor[1])),
            low(info_word)};
}

uint32_t lock_pixel_format_of(D3DFORMAT format)
{
    return format == D3DFMT_R5G6B5 ? sprite_pixel_format_565 : sprite_pixel_format_555;
}
