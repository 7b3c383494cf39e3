/*
 * Splits a host array into single records and submits each, in array order, to the technique for
 * its kind. The low 16 bits of the kind choose the record size and the technique. The screen flag
 * picks between a screen and a world technique for lines, frames, pictures and boxes, while wipes
 * and oriented pictures have one technique whichever way it is set.
 */
#include "shell/primitive_routing.h"

#include <cstddef>
#include <cstring>

#include "include/primitive_records.h"
#include "render/colour_geometry.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"

namespace {

// A picture record whose name starts with a zero byte names nothing and is
// skipped.
constexpr size_t picture_name_offset = offsetof(picture_primitive, name);

// The stride must be the exact size of the record type, or everything after the first record is
// read from the wrong place. The index is widened before the multiplication; with a stride of 40,
// record 3 starts at byte 120.
template <typename submit_function>
void each_record(int32_t count, const void* items, size_t stride, submit_function submit)
{
    const auto* bytes = static_cast<const uint8_t*>(items);
    for (int32_t i = 0; i < count; ++i)
        submit(bytes + size_t(i) * stride);
}

void submit_each(int32_t count, const void* items, size_t stride, uint32_t technique, uint32_t extra)
{
    each_record(count, items, stride,
                [&](const uint8_t* record) { submit_to_render_technique(technique, record, extra); });
}

// The name test uses the offset from picture_primitive for clipped and cornered records too, so
// those types must keep their name at that same offset.
void submit_pictures(int32_t count, const void* items, size_t stride, bool screen, uint32_t kind)
{
    const uint32_t extra = picture_flag_word_of_kind(kind);
    const uint32_t technique = screen ? screen_picture_technique : world_picture_technique;
    each_record(count, items, stride, [&](const uint8_t* record) {
        if (record[picture_name_offset] != 0)
            submit_to_render_technique(technique, record, extra);
    });
}

}  // namespace

void route_primitives(int32_t count, const void* items, uint32_t kind, bool screen)
{
    if (!items || count <= 0)
        return;
    begin_render_submission_call();
    const uint32_t line_technique = screen ? screen_line_technique : world_line_technique;
    switch (kind & 0xFFFF) {
    case primitive_kind_line:
        submit_each(count, items, sizeof(line_primitive), line_technique, 0);
        break;
    case primitive_kind_frame:
        // A frame has no technique of its own: it is copied out of the array and expanded into
        // four sides, each submitted as an ordinary line.
        each_record(count, items, sizeof(frame_primitive), [&](const uint8_t* record) {
            frame_primitive frame;
            std::memcpy(&frame, record, sizeof(frame));
            line_primitive sides[4];
            frame_to_lines(frame, sides);
            for (const line_primitive& side : sides)
                submit_to_render_technique(line_technique, &side, 0);
        });
        break;
    case primitive_kind_picture:
    case primitive_kind_stretched_picture:
        submit_pictures(count, items, sizeof(picture_primitive), screen, kind & 0xFFFF);
        break;
    case primitive_kind_clipped_picture:
        submit_pictures(count, items, sizeof(clipped_picture_primitive), screen, kind & 0xFFFF);
        break;
    case primitive_kind_cornered_picture:
        submit_pictures(count, items, sizeof(cornered_picture_primitive), screen, kind & 0xFFFF);
        break;
    case primitive_kind_box:
        submit_each(count, items, sizeof(box_primitive), screen ? screen_box_technique : world_box_technique, 0);
        break;
    case primitive_kind_wipe:
        submit_each(count, items, sizeof(wipe_primitive), wipe_technique, 0);
        break;
    case primitive_kind_oriented_picture:
        submit_each(count, items, sizeof(oriented_picture_primitive), oriented_picture_technique, 0);
        break;
    default:
        break;
    }
}
