// An animation file parsed, then every kept animation set to times taken
// from the input and from the edges of float, each track's matrix read at
// each time: frames stay inside the animation, the blend inside 0 to 1.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "model/animation_file.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/animation_fixtures.h"

namespace {

// Aborts if a time leaves the animation in a state get_bone_matrix could not use. The matrices are
// not compared with anything; reading them is the test.
void check_time(_animation_t& animation, bool loop, float t)
{
    animation.set_time(loop, t);
    // The blend test is a negated range check because a NaN fails both comparisons and so aborts
    // as well.
    if (animation.frame_a >= animation.frame_count || animation.frame_b >= animation.frame_count ||
        !(animation.blend >= 0.0f && animation.blend <= 1.0f))
        std::abort();
    // Bounded so that a file of many tracks stays quick.
    const uint32_t tracks = animation.get_track_count() < 64 ? animation.get_track_count() : 64;
    for (uint32_t track = 0; track < tracks; ++track) {
        D3DXMATRIX out;
        animation.get_bone_matrix(track, &out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<_animation_t> animations;
    if (parse_animation_file(data, size, &animations) != animation_file_check::accepted) {
        // A refused file must leave the list empty, with no animations parsed before the fault was
        // met.
        if (!animations.empty())
            std::abort();
        return 0;
    }
    uint64_t matrices = 0;
    for (_animation_t& animation : animations) {
        // The name needs a terminator inside its array, and the matrices must number tracks times
        // frames. The product is taken in size_t so that it does not wrap at 32 bits.
        if (animation.frame_count == 0 || std::memchr(animation.name, 0, sizeof animation.name) == nullptr ||
            animation.tracks.size() != size_t(animation.get_track_count()) * animation.frame_count)
            std::abort();
        matrices += animation.tracks.size();
        // Looking a name up must give the entry's own track, so entries of the same name would
        // have to agree on it.
        for (const bone_name_entry& bone : animation.bone_tracks.entries())
            if (bone.length >= animation_name_size || std::strlen(bone.name) != bone.length || bone.track < 0 ||
                uint32_t(bone.track) >= animation.get_track_count() || animation.find_bone_track(bone.name) != bone.track)
                std::abort();
    }
    // A matrix is 64 bytes, so the kept ones cannot outweigh the file they came from: 3 tracks of
    // 3 frames need at least 576 bytes.
    if (matrices * 64 > size)
        std::abort();

    // 4294967808 is 2^32 + 512, the first float above 2^32 and so beyond a 32-bit unsigned
    // integer.
    std::vector<float> times = {0.0f, -0.0f, 1.0f, -1.0f, 1e9f, -1e9f, 4294967808.0f,
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::denorm_min()};
    // Reads floats backwards from the end of the input. The step is over an eighth of the size, so
    // at most eight are taken: 800 bytes give offsets 0, 104 and so on to 728.
    for (size_t at = 0; at + 4 <= size && times.size() < 24; at += size / 8 + 4) {
        float t;
        std::memcpy(&t, data + size - 4 - at, sizeof t);
        times.push_back(t);
    }
    for (size_t i = 0; i < animations.size() && i < 8; ++i)
        for (float t : times) {
            check_time(animations[i], true, t);
            check_time(animations[i], false, t);
            // Scaled by the frame time, 1 and -1 land exactly one frame from zero.
            check_time(animations[i], true, t * animations[i].frame_time);
        }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    animation_fixture small;
    // Between them the seeds hold a repeated bone name, skipped records before and between kept
    // ones, thirty-character names, an animation without bones, and a zero and a negative last
    // argument.
    small.records.push_back(animation_fixture_animation("a", {"x", "x", "y"}, 3, 25.0f));
    animation_fixture edges;
    edges.records.push_back(animation_fixture_skipped(100, "g", 1, 1));
    edges.records.push_back(animation_fixture_animation(std::string(30, 'n'), {std::string(30, 'b')}, 1, 0.0f));
    edges.records.push_back(animation_fixture_skipped(9, "t", 0, 0));
    edges.records.push_back(animation_fixture_animation("neg", {}, 2, -10.0f));
    return {build_animation_file(sample_animation_fixture()), build_animation_file(small),
            build_animation_file(edges)};
}
