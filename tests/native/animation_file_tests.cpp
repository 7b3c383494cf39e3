// Animation files: generated files through the parser and back, every
// record kind, the name rules, files cut at every length and counts whose
// sizes wrap, and the time and blending of an animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/animation_file.h"
#include "tools/animation_fixtures.h"

namespace {

typedef std::vector<uint8_t> bytes;

animation_file_check parse(const bytes& file, std::vector<_animation_t>* out)
{
    // An exact copy, so that a read past the end is caught.
    const bytes exact(file);
    // An empty file is passed as a null pointer with size 0, which is the form the no_data case
    // below relies on.
    return parse_animation_file(exact.empty() ? nullptr : exact.data(), exact.size(), out);
}

// Tracks lie one after another with their frames together, so frame 3 of track 1 in a ten-frame
// animation is matrix 13. A failed ASSERT leaves only this helper, and the calling test goes on
// with its next line.
void expect_pattern(_animation_t& animation, uint32_t tracks, uint32_t frames)
{
    ASSERT_EQ(animation.get_track_count(), tracks);
    ASSERT_EQ(animation.tracks.size(), size_t(tracks) * frames);
    for (uint32_t track = 0; track < tracks; ++track)
        for (uint32_t frame = 0; frame < frames; ++frame) {
            const D3DXMATRIX& m = animation.tracks[size_t(track) * frames + frame];
            // Elements are counted row by row: e = 6 is row 1, column 2.
            for (uint32_t e = 0; e < 16; ++e)
                ASSERT_EQ(m.m[e / 4][e % 4], animation_fixture_element(track, frame, e / 4, e % 4))
                    << "track " << track << " frame " << frame << " element " << e;
        }
}

TEST(animation_file, keeps_the_animations_in_file_order_with_their_tracks)
{
    std::vector<_animation_t> animations;
    ASSERT_EQ(parse(build_animation_file(sample_animation_fixture()), &animations), animation_file_check::accepted);
    // This has to be an ASSERT, since the lines below index both animations.
    ASSERT_EQ(animations.size(), 2u);
    _animation_t& walk = animations[0];
    EXPECT_STREQ(walk.name, "walk");
    EXPECT_EQ(walk.frame_count, 10u);
    EXPECT_EQ(walk.frame_time, 100.0f);
    EXPECT_EQ(walk.find_bone_track("FL_root"), 0);
    EXPECT_EQ(walk.find_bone_track("Bip01 Spine"), 1);
    EXPECT_EQ(walk.find_bone_track("bip01 spine"), -1) << "bone names match exactly";
    EXPECT_EQ(walk.find_bone_track("hand"), -1);
    expect_pattern(walk, 2, 10);
    _animation_t& idle = animations[1];
    EXPECT_STREQ(idle.name, "idle");
    EXPECT_EQ(idle.frame_count, 1u);
    EXPECT_EQ(idle.frame_time, 33.0f);
    EXPECT_EQ(idle.find_bone_track("hand"), 1) << "a bone listed twice names its later track";
    // Both tracks are stored, but the name has a single entry, which the second mention has
    // overwritten.
    EXPECT_EQ(idle.bone_tracks.size(), 1u);
    expect_pattern(idle, 2, 1);
}

TEST(animation_file, skips_each_record_kind_by_its_own_size)
{
    struct kind {
        animation_fixture_record record;
        const char* what;
    };
    // The counts differ from each other so that mixing them up gives another size: type 1 with 3
    // and 5 takes 3 x (4 + 60) = 192 bytes, type 100 with 3 and 7 takes 168. Some cases have a
    // zero count, and the types without a body must not be skipped by any size.
    const kind kinds[] = {
        {animation_fixture_skipped(1, "one", 3, 5), "type 1: a x (4 + 12 b)"},
        {animation_fixture_skipped(2, "two", 2, 0), "type 2 without b"},
        {animation_fixture_skipped(2, "two", 0, 9), "type 2 without a"},
        {animation_fixture_skipped(100, "grid", 3, 7), "type 100: 8 a b"},
        {animation_fixture_skipped(0, "zero", 0, 0), "type 0: no body"},
        {animation_fixture_skipped(11, "eleven", 4, 4), "type 11: no body"},
        {animation_fixture_skipped(0xFFFFFFFF, "high", 0, 0), "an unknown high type"},
    };
    for (const kind& k : kinds) {
        animation_fixture fixture;
        fixture.records.push_back(k.record);
        // The animation stands between two copies of the skipped record. If the first is skipped
        // by a wrong size, the animation is read from the wrong place and its name or pattern
        // fails; the second checks the same skip at the end of the file.
        fixture.records.push_back(animation_fixture_animation("after", {"b0", "b1", "b2"}, 4, 50.0f));
        fixture.records.push_back(k.record);
        std::vector<_animation_t> animations;
        ASSERT_EQ(parse(build_animation_file(fixture), &animations), animation_file_check::accepted) << k.what;
        ASSERT_EQ(animations.size(), 1u) << k.what;
        EXPECT_STREQ(animations[0].name, "after") << k.what;
        expect_pattern(animations[0], 3, 4);
    }
}

TEST(animation_file, types_1_10_100_7_10_keep_two_animations)
{
    animation_fixture fixture;
    // Only the two records of type 10 may come out, in their order in the file, however many
    // others lie between them.
    fixture.records = {animation_fixture_skipped(1, "s", 1, 1), animation_fixture_animation("first", {"a"}, 2, 10.0f),
                       animation_fixture_skipped(100, "g", 1, 1), animation_fixture_skipped(7, "m", 0, 0),
                       animation_fixture_animation("second", {}, 3, 20.0f)};
    std::vector<_animation_t> animations;
    ASSERT_EQ(parse(build_animation_file(fixture), &animations), animation_file_check::accepted);
    ASSERT_EQ(animations.size(), 2u);
    EXPECT_STREQ(animations[0].name, "first");
    EXPECT_STREQ(animations[1].name, "second");
    EXPECT_EQ(animations[1].get_track_count(), 0u) << "an animation may have no bones";
}

TEST(animation_file, names_end_at_their_nul_or_keep_29_bytes)
{
    // Thirty characters fill the name field and leave no room for a zero, so the parser keeps 29
    // and ends the name itself. Looking up the full thirty must then fail, as the stored name is
    // shorter.
    const std::string thirty(30, 'n');
    // The explicit length keeps the bytes behind the zero in the string, so the test can show that
    // the parser ignores them.
    const std::string with_nul("ab\0cd", 5);
    animation_fixture fixture;
    fixture.records.push_back(animation_fixture_animation(thirty, {thirty, with_nul, std::string(29, 'q')}, 1, 1.0f));
    std::vector<_animation_t> animations;
    ASSERT_EQ(parse(build_animation_file(fixture), &animations), animation_file_check::accepted);
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(std::string(animations[0].name), std::string(29, 'n'));
    EXPECT_EQ(animations[0].find_bone_track(std::string(29, 'n').c_str()), 0);
    EXPECT_EQ(animations[0].find_bone_track(thirty.c_str()), -1);
    EXPECT_EQ(animations[0].find_bone_track("ab"), 1);
    EXPECT_EQ(animations[0].find_bone_track(std::string(29, 'q').c_str()), 2);
}

TEST(animation_file, many_bone_names_each_find_their_last_track)
{
    // Three thousand tracks share two thousand names, so the first thousand names come twice. Bone
    // 5 has tracks 5 and 2005 and must answer 2005, while bone 1500 has only its own track.
    std::vector<std::string> bones;
    for (uint32_t j = 0; j < 3000; ++j)
        bones.push_back("Bip01 bone " + std::to_string(j % 2000));
    animation_fixture fixture;
    fixture.records.push_back(animation_fixture_animation("crowd", bones, 1, 10.0f));
    std::vector<_animation_t> animations;
    ASSERT_EQ(parse(build_animation_file(fixture), &animations), animation_file_check::accepted);
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(animations[0].bone_tracks.size(), 2000u);
    for (uint32_t k = 0; k < 2000; ++k)
        ASSERT_EQ(animations[0].find_bone_track(("Bip01 bone " + std::to_string(k)).c_str()),
                  int32_t(k < 1000 ? k + 2000 : k))
            << k;
    // A name just past the last, a mere prefix, an empty name and a null pointer all have to come
    // back as not found.
    EXPECT_EQ(animations[0].find_bone_track("Bip01 bone 2000"), -1);
    EXPECT_EQ(animations[0].find_bone_track("Bip01 bone"), -1);
    EXPECT_EQ(animations[0].find_bone_track(""), -1);
    EXPECT_EQ(animations[0].find_bone_track(nullptr), -1);
}

TEST(animation_file, refuses_a_file_cut_at_any_length)
{
    const bytes file = build_animation_file(sample_animation_fixture());
    // The sample's last record reaches to the end of the file, so even a cut of one byte takes
    // away something a count has promised. Animations read before the cut must not be left in the
    // output.
    for (size_t length = 0; length < file.size(); ++length) {
        std::vector<_animation_t> animations;
        const bytes cut(file.begin(), file.begin() + static_cast<long>(length));
        EXPECT_NE(parse(cut, &animations), animation_file_check::accepted) << "cut at " << length;
        EXPECT_TRUE(animations.empty()) << "cut at " << length;
    }
    bytes longer(file);
    longer.insert(longer.end(), 40, 0xEE);
    std::vector<_animation_t> animations;
    EXPECT_EQ(parse(longer, &animations), animation_file_check::accepted) << "bytes after the last record are ignored";
    EXPECT_EQ(animations.size(), 2u);
}

TEST(animation_file, refuses_headers_that_do_not_fit)
{
    std::vector<_animation_t> animations;
    EXPECT_EQ(parse({}, &animations), animation_file_check::no_data);
    // The header takes 12 bytes. Eleven zero bytes have a wrong magic as well, so this also fixes
    // that the length is tested first.
    EXPECT_EQ(parse(bytes(11, 0), &animations), animation_file_check::short_header);
    bytes file = build_animation_file(sample_animation_fixture());
    file[0] = 'X';
    EXPECT_EQ(parse(file, &animations), animation_file_check::magic);

    // A file with no records, or with none of type 10, is valid and gives an empty list. The
    // result code, not the list, tells it from a refused file.
    animation_fixture empty;
    EXPECT_EQ(parse(build_animation_file(empty), &animations), animation_file_check::accepted);
    EXPECT_TRUE(animations.empty());
    animation_fixture no_animation;
    no_animation.records.push_back(animation_fixture_skipped(7, "marker", 0, 0));
    EXPECT_EQ(parse(build_animation_file(no_animation), &animations), animation_file_check::accepted);
    EXPECT_TRUE(animations.empty()) << "a file without type 10 keeps nothing";
}

// Each case alters one count of a valid file; every one must be refused
// without allocating for the count (ASan reports an allocation that big).
TEST(animation_file, refuses_counts_past_the_end_and_counts_whose_sizes_wrap)
{
    struct count_case {
        const char* what;
        animation_fixture fixture;
        animation_file_check expected;
    };
    std::vector<count_case> cases;
    // One animation of two bones and two frames, whole and valid, so that the one changed count is
    // what causes the refusal.
    auto base = [] {
        animation_fixture f;
        f.records.push_back(animation_fixture_animation("a", {"x", "y"}, 2, 10.0f));
        return f;
    };
    // The change is passed as a plain function pointer, which works because the lambdas given
    // below capture nothing.
    auto with_record = [&](const char* what, void (*change)(animation_fixture_record&),
                           animation_file_check expected) {
        animation_fixture f = base();
        change(f.records[0]);
        cases.push_back({what, f, expected});
    };
    {
        animation_fixture f = base();
        f.record_count_field = 0xFFFFFFFF;
        cases.push_back({"record count 0xFFFFFFFF", f, animation_file_check::record_count});
        // A record takes at least 34 bytes after the 12-byte header. The division rounds down, so
        // one more than its result is the lowest count that cannot fit, and it is refused before
        // any record is read.
        f.record_count_field = int64_t((build_animation_file(base()).size() - 12) / 34 + 1);
        cases.push_back({"one record more than the bytes can hold", f, animation_file_check::record_count});
        // A count of 2 still passes that first bound and is found out later, when the second
        // record is read and the data has ended.
        f.record_count_field = 2;
        cases.push_back({"a second record that is not there", f, animation_file_check::truncated});
    }
    with_record("bone count 0xFFFFFFFF", [](animation_fixture_record& r) { r.bone_count_field = 0xFFFFFFFF; },
                animation_file_check::truncated);
    with_record("30 B wraps to 6", [](animation_fixture_record& r) { r.bone_count_field = 0x08888889; },
                animation_file_check::truncated);
    // Two bones with 0x80000000 frames of 64 bytes need 2^38 bytes, and the low 32 bits of that
    // are zero. A size kept in 32 bits would seem to fit any file.
    with_record("64 B F wraps to 0", [](animation_fixture_record& r) { r.frame_count_field = 0x80000000; },
                animation_file_check::truncated);
    with_record("frame count 0xFFFFFFFF", [](animation_fixture_record& r) { r.frame_count_field = 0xFFFFFFFF; },
                animation_file_check::truncated);
    // The file stores two frames for each bone, so a third asks for 128 bytes that are not there.
    with_record("one frame more than stored", [](animation_fixture_record& r) { r.frame_count_field = 3; },
                animation_file_check::truncated);
    // Zero frames would fit in the file, but an animation without a frame has nothing to show, so
    // it has a result of its own.
    with_record("no frames", [](animation_fixture_record& r) { r.frame_count_field = 0; },
                animation_file_check::no_frames);
    // The record gets a body of 64 bytes whatever its counts say, and a valid animation follows
    // it. A size that wrapped to something small would therefore land inside the file and could go
    // unnoticed.
    auto skipped = [&](const char* what, uint32_t type, uint32_t a, uint32_t b) {
        animation_fixture f = base();
        animation_fixture_record r = animation_fixture_skipped(type, "s", a, b);
        r.body_size = 64;
        f.records.insert(f.records.begin(), r);
        cases.push_back({what, f, animation_file_check::truncated});
    };
    // 0x40000000 x 4 is exactly 2^32, so the size is zero if only 32 bits are kept.
    skipped("type 1: a x (4 + 12 b) wraps to 0 in 32 bits", 1, 0x40000000, 0);
    // 12 x 0x15555556 is 2^32 + 8, which would shrink to 8 bytes and fit easily.
    skipped("type 2: 12 b wraps", 2, 1, 0x15555556);
    skipped("type 1: both counts 0xFFFFFFFF", 1, 0xFFFFFFFF, 0xFFFFFFFF);
    skipped("type 100: 8 a b wraps to 0 in 32 bits", 100, 0x80000000, 4);
    // 8 x 2^31 x 2^30 is 2^64, so even a 64-bit product comes to zero. Widening the type is not
    // enough here; the counts have to be tested before they are multiplied.
    skipped("type 100: 8 a b wraps to 0 in 64 bits", 100, 0x80000000, 0x40000000);
    {
        animation_fixture f = base();
        animation_fixture_record r = animation_fixture_skipped(100, "last", 9, 1);
        // The record needs 8 x 9 x 1 = 72 bytes and gets 71. It goes last, so that no later record
        // can supply the missing byte.
        r.body_size = 71;
        f.records.push_back(r);
        cases.push_back({"type 100: one byte more than the file", f, animation_file_check::truncated});
    }
    for (const count_case& c : cases) {
        std::vector<_animation_t> animations;
        EXPECT_EQ(parse(build_animation_file(c.fixture), &animations), c.expected) << c.what;
        EXPECT_TRUE(animations.empty()) << c.what;
    }
}

// An animation of known frames: element e of frame k of track j is
// 100 j + 10 k + e / 16.
_animation_t ten_frames(float frame_time = 100.0f, uint32_t frames = 10)
{
    // The animation is filled in by hand, without the parser, so the time tests do not depend on
    // the file format. It has no bone names, and tracks are reached by number.
    _animation_t animation;
    animation.frame_time = frame_time;
    animation.frame_count = frames;
    animation.track_count = 2;
    animation.tracks.resize(size_t(2) * frames);
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t k = 0; k < frames; ++k)
            for (int e = 0; e < 16; ++e)
                animation.tracks[size_t(j) * frames + k].m[e / 4][e % 4] = 100.0f * j + 10.0f * k + e / 16.0f;
    return animation;
}

// A loop needs one more frame time to blend the last frame back into the first, so ten frames of
// 100 last 1000. A single play is over on reaching the last frame, at 900, which leaves a lone
// frame with no duration at all.
TEST(animation_time, durations_count_every_frame_when_looping_and_one_fewer_when_not)
{
    _animation_t animation = ten_frames();
    EXPECT_EQ(animation.get_duration(true), 1000.0f);
    EXPECT_EQ(animation.get_duration(false), 900.0f);
    _animation_t single = ten_frames(40.0f, 1);
    EXPECT_EQ(single.get_duration(true), 40.0f);
    EXPECT_EQ(single.get_duration(false), 0.0f);
}

TEST(animation_time, chooses_frames_and_blend)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct time_case {
        float frame_time;
        uint32_t frames;
        bool loop;
        float t;
        uint32_t a, b;
        float blend;
        const char* what;
    };
    // The time divided by the frame time gives frame a, the fraction gives the blend, and b is the
    // next frame. Looping at 950 gives 9.5, so a is 9, b wraps from 10 to 0 and the blend is 0.5;
    // -50 counts back from the end to the same place. 4294967808 is 2^32 + 512, which as a frame
    // number ends in 8, while its low 32 bits alone would give frame 2. Times and frame times that
    // are not usable numbers fall back to frame 0 when looping.
    const time_case cases[] = {
        {100, 10, false, 0, 0, 1, 0.0f, "the start"},
        {100, 10, true, 250, 2, 3, 0.5f, "between two frames, looping"},
        {100, 10, false, 250, 2, 3, 0.5f, "between two frames, once"},
        {100, 10, false, 899, 8, 9, 0.99f, "just before the end of a single play"},
        {100, 10, false, 900, 9, 9, 1.0f, "a single play rests on its last frame"},
        {100, 10, false, 5000, 9, 9, 1.0f, "long after a single play"},
        {100, 10, false, inf, 9, 9, 1.0f, "forever after a single play"},
        {100, 10, true, 950, 9, 0, 0.5f, "the last frame blends into the first when looping"},
        {100, 10, true, 1000, 0, 1, 0.0f, "a loop starts again"},
        {100, 10, true, 2250, 2, 3, 0.5f, "the third loop"},
        {100, 10, true, -50, 9, 0, 0.5f, "before the start, looping: backwards from the end"},
        {100, 10, true, -1050, 9, 0, 0.5f, "more than a loop before the start"},
        {100, 10, false, -50, 0, 0, 0.0f, "before the start of a single play"},
        {100, 10, true, nan, 0, 0, 0.0f, "no time, looping"},
        {100, 10, false, nan, 0, 0, 0.0f, "no time, once"},
        {100, 10, true, inf, 0, 0, 0.0f, "an endless time, looping"},
        {100, 10, true, -inf, 0, 0, 0.0f, "an endless time before the start"},
        {1, 10, true, 4294967808.0f, 8, 9, 0.0f, "a frame number past 32 bits"},
        {1, 10, true, -4294967808.0f, 2, 3, 0.0f, "a negative frame number past 32 bits"},
        {1, 10, true, 1e30f, 0, 1, 0.0f, "a frame number far past 64 bits"},
        {0, 10, true, 100, 0, 0, 0.0f, "no frame time, looping"},
        {0, 10, false, -1, 0, 0, 0.0f, "no frame time, before the start"},
        {0, 10, false, 100, 9, 9, 1.0f, "no frame time: a single play is over at once"},
        {-100, 10, true, 250, 0, 0, 0.0f, "a negative frame time"},
        {nan, 10, true, 250, 0, 0, 0.0f, "a frame time that is no number"},
        {100, 1, true, 50, 0, 0, 0.5f, "one frame, looping"},
        {100, 1, false, 0, 0, 0, 1.0f, "one frame, once"},
    };
    for (const time_case& c : cases) {
        _animation_t animation = ten_frames(c.frame_time, c.frames);
        // No case expects 77, so a field that set_time forgets to write shows up as a failure.
        animation.frame_a = animation.frame_b = 77;
        animation.blend = 77;
        animation.set_time(c.loop, c.t);
        EXPECT_EQ(animation.frame_a, c.a) << c.what;
        EXPECT_EQ(animation.frame_b, c.b) << c.what;
        EXPECT_NEAR(animation.blend, c.blend, 1e-4f) << c.what;
    }
}

TEST(animation_time, blends_every_element_between_the_two_frames)
{
    _animation_t animation = ten_frames();
    struct blend_case {
        bool loop;
        float t;
        uint32_t track;
        uint32_t frame_a, frame_b;
        float weight;
    };
    // The third case loops at 925, a quarter of the way from frame 9 to frame 0. Element 0 of
    // track 1 is 190 and 100 there, so the blend gives 190 - 90 x 0.25 = 167.5. Blending downwards
    // like this would reveal swapped weights.
    const blend_case cases[] = {
        {true, 250, 0, 2, 3, 0.5f},  {true, 250, 1, 2, 3, 0.5f}, {true, 925, 1, 9, 0, 0.25f},
        {false, 950, 0, 9, 9, 1.0f}, {true, 300, 0, 3, 4, 0.0f}, {true, 370, 1, 3, 4, 0.7f},
    };
    for (const blend_case& c : cases) {
        animation.set_time(c.loop, c.t);
        D3DXMATRIX out;
        animation.get_bone_matrix(c.track, &out);
        for (int e = 0; e < 16; ++e) {
            // The 10 is the default frame count of ten_frames, and thus the distance from one
            // track to the next.
            const float a = animation.tracks[size_t(c.track) * 10 + c.frame_a].m[e / 4][e % 4];
            const float b = animation.tracks[size_t(c.track) * 10 + c.frame_b].m[e / 4][e % 4];
            EXPECT_NEAR(out.m[e / 4][e % 4], a + (b - a) * c.weight, 1e-3f) << "t " << c.t << " element " << e;
        }
    }
    animation.set_time(false, 900);
    D3DXMATRIX last;
    animation.get_bone_matrix(1, &last);
    // Track 1, frame 9 is matrix 1 x 10 + 9 = 19. The comparison allows no tolerance, unlike the
    // one above, so a blend of 1 must not bring in any rounding.
    EXPECT_TRUE(last == animation.tracks[19]) << "at rest the matrix is the last frame exactly";
}

TEST(animation_time, a_track_that_does_not_exist_leaves_the_output)
{
    _animation_t animation = ten_frames();
    animation.set_time(true, 120);
    D3DXMATRIX out;
    // The matrix is filled with a fixed byte and compared as raw memory, so a change to even one
    // element is seen.
    std::memset(&out, 0x5A, sizeof out);
    const D3DXMATRIX before = out;
    // Track 2 is the first one past the two that exist.
    animation.get_bone_matrix(2, &out);
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    // This is what the -1 of find_bone_track becomes as an unsigned number, so a bone without a
    // track keeps the matrix it had. Adding to such a number could also wrap round to a valid
    // index.
    animation.get_bone_matrix(0xFFFFFFFF, &out);
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
}

}  // namespace
