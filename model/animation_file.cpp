/*
 * Turns the bytes of an animation file into _animation_t objects, front to back through one
 * model_record_reader. The head is checked first, then walk_records reads each record's type and
 * either fills a new animation, steps over a counted body or goes straight on to the next record.
 * The reader does not check its own bounds, so every size is compared with left() before take(). A
 * failure at any depth travels up as a check value, and the output is then emptied.
 */
#include "model/animation_file.h"

#include <cstring>

#include "model/file_fields.h"

namespace {

constexpr uint32_t animation_record = 10;
constexpr uint32_t skipped_record_1 = 1;
constexpr uint32_t skipped_record_2 = 2;
constexpr uint32_t skipped_grid_record = 100;
constexpr size_t skipped_head_size = 16;  // u32 not read, a, b, u32 not read
constexpr size_t matrix_size = 64;

static_assert(animation_file_header_size == model_file_header_size, "the shared head");

// Types 1, 2 and 100: a head with two counts, then a body sized by them.
bool skip_counted_body(model_record_reader& in, uint32_t type)
{
    if (in.left() < skipped_head_size)
        return false;
    const uint8_t* head = in.take(skipped_head_size);
    // For types 1 and 2, a = 2 and b = 3 give a unit of 4 + 36 = 40 and a body of 80 bytes; type
    // 100 with the same counts gives 2 x 24 = 48.
    const uint64_t a = model_u32_at(head + 4), b = model_u32_at(head + 8);
    // Sizes in 64 bits and compared by division: a x (4 + 12 b) and
    // 8 a b pass any bound check once they wrap.
    const uint64_t unit = type == skipped_grid_record ? 8 * b : 4 + 12 * b;
    if (!model_items_fit(a, unit, in.left()))
        return false;
    in.take(size_t(a * unit));
    return true;
}

animation_file_check read_animation(model_record_reader& in, const uint8_t* name, _animation_t* out)
{
    if (in.left() < 12)
        return animation_file_check::truncated;
    const uint8_t* head = in.take(12);
    const uint32_t bones = model_u32_at(head), frames = model_u32_at(head + 4);
    float frame_time;
    std::memcpy(&frame_time, head + 8, sizeof frame_time);
    if (!model_items_fit(bones, animation_name_size, in.left()))
        return animation_file_check::truncated;
    const size_t names_size = size_t(bones) * animation_name_size;
    // The check above proved that names_size is within left(), so the subtraction cannot wrap.
    // With 2 bones and 3 frames, 60 bytes of names and 384 of matrices are needed: 444 left gives
    // 384 / 2 = 192 per bone, just enough for 3 matrices.
    if (bones != 0 && !model_items_fit(frames, matrix_size, (in.left() - names_size) / bones))
        return animation_file_check::truncated;
    // Without a frame, get_bone_matrix would index past tracks and get_duration(false) would wrap
    // frame_count - 1.
    if (frames == 0)
        return animation_file_check::no_frames;

    const std::string own_name = read_fixed_name(name, animation_name_size);
    // At most 29 bytes are copied into the zeroed 30-byte array, so the terminating NUL stays in
    // place.
    std::memcpy(out->name, own_name.data(), own_name.size());
    out->frame_time = frame_time;
    out->frame_count = frames;
    const uint8_t* names = in.take(names_size);
    // A name listed twice names its later track.
    out->bone_tracks.reserve(bones);
    for (uint32_t j = 0; j < bones; ++j) {
        const uint8_t* field = names + size_t(j) * animation_name_size;
        out->bone_tracks.assign(reinterpret_cast<const char*>(field), fixed_name_length(field, animation_name_size),
                                int32_t(j));
    }
    const size_t matrix_count = size_t(bones) * frames;
    out->tracks.resize(matrix_count);
    if (matrix_count != 0)
        std::memcpy(out->tracks.data(), in.take(matrix_count * matrix_size), matrix_count * matrix_size);
    out->track_count = bones;
    return animation_file_check::accepted;
}

animation_file_check walk_records(const uint8_t* data, size_t size, std::vector<_animation_t>* out)
{
    const uint32_t count = model_u32_at(data + model_file_record_count_at);
    if (!model_items_fit(count, animation_record_head_size, size - animation_file_header_size))
        return animation_file_check::record_count;
    model_record_reader in(data, size);
    for (uint32_t i = 0; i < count; ++i) {
        if (in.left() < animation_record_head_size)
            return animation_file_check::truncated;
        const uint8_t* head = in.take(animation_record_head_size);
        const uint32_t type = model_u32_at(head);
        if (type == animation_record) {
            // The animation is filled in place, so a failed read leaves a partial one at the back
            // until parse_animation_file clears the vector.
            out->emplace_back();
            const animation_file_check check = read_animation(in, head + 4, &out->back());
            if (check != animation_file_check::accepted)
                return check;
        } else if (type == skipped_record_1 || type == skipped_record_2 || type == skipped_grid_record) {
            if (!skip_counted_body(in, type))
                return animation_file_check::truncated;
        }
    }
    return animation_file_check::accepted;
}

}  // namespace

animation_file_check parse_animation_file(const uint8_t* data, size_t size, std::vector<_animation_t>* out)
{
    out->clear();
    const animation_file_check head = check_model_file_head<animation_file_check>(data, size, animation_file_magic);
    if (head != animation_file_check::accepted)
        return head;
    const animation_file_check check = walk_records(data, size, out);
    if (check != animation_file_check::accepted)
        out->clear();
    return check;
}
