// Key tracks: normalisation, the cursor search in both directions, step and
// linear evaluation, and tracks whose keys a file wrote out of order or at
// the ends of the 32-bit range.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "effect/key_track.h"

namespace {

// Sets the arrays directly and then normalises. Unlike set_keys, which takes one count for both,
// this can give the track arrays of different lengths.
template <typename Value>
void fill(key_track<Value>& track, std::vector<int32_t> times, std::vector<Value> values)
{
    track.times = times;
    track.values = values;
    track.normalize();
}

// The default has to be in place before fill, because normalising copies it into the key it adds
// at time 0.
float_track float_keys(std::vector<int32_t> times, std::vector<float> values, float default_value = 0)
{
    float_track track;
    track.default_value = default_value;
    fill(track, times, values);
    return track;
}

// What a search must give whatever came before: the first key at or after t
// by a scan from 0.
uint32_t full_scan(const float_track& track, float t)
{
    // Compared as doubles, which hold any int32 and any float exactly. As a float, INT_MAX would
    // round up to 2^31 and compare wrongly near the end of the range.
    for (uint32_t i = 0; i < track.count; ++i)
        if (double(track.times[i]) >= double(t))
            return i;
    // All keys lie before t, or there are none; count is then the index one past the last key.
    return track.count;
}

TEST(key_track, normalisation_cuts_to_the_shorter_array_and_adds_the_key_at_zero_in_order)
{
    struct case_t {
        std::vector<int32_t> times;
        std::vector<float> values;
        std::vector<int32_t> want_times;
        std::vector<float> want_values;
        float want_last_time;
    };
    const float d = 7;  // default
    // In the second row three times and two values are cut to two keys, then a key at 0 with the
    // default goes in front. A key already at 0 is kept with its own value. In all rows last_time
    // ends as the time of the first normalised key.
    const case_t cases[] = {
        {{}, {}, {0}, {d}, 0},
        {{100, 200, 300}, {1, 2}, {0, 100, 200}, {d, 1, 2}, 0},
        {{0, 200, 300}, {1, 2}, {0, 200}, {1, 2}, 0},
        {{100, 200}, {1, 2}, {0, 100, 200}, {d, 1, 2}, 0},
        {{-100, -50}, {1, 2}, {-100, -50, 0}, {1, 2, d}, -100},
        {{-100, 0, 100}, {1, 2, 3}, {-100, 0, 100}, {1, 2, 3}, -100},
        {{-100, 50, 100}, {1, 2, 3}, {-100, 0, 50, 100}, {1, d, 2, 3}, -100},
        // Out of order: inserted before the first key at or after 0, never sorted.
        {{300, -5, 100}, {1, 2, 3}, {0, 300, -5, 100}, {d, 1, 2, 3}, 0},
        {{INT_MIN, INT_MAX}, {1, 2}, {INT_MIN, 0, INT_MAX}, {1, d, 2}, float(INT_MIN)},
    };
    for (const case_t& c : cases) {
        float_track track = float_keys(c.times, c.values, d);
        EXPECT_EQ(track.times, c.want_times);
        EXPECT_EQ(track.values, c.want_values);
        EXPECT_EQ(track.count, c.want_times.size());
        EXPECT_EQ(track.cursor, 0u);
        EXPECT_EQ(track.last_time, c.want_last_time);
        // Normalising again adds nothing.
        track.find_key(1e9f);
        // The search just made moved the cursor off 0, so normalising must also put it back, not
        // only leave the keys alone.
        track.normalize();
        EXPECT_EQ(track.times, c.want_times);
        EXPECT_EQ(track.cursor, 0u);
    }
}

TEST(key_track, set_keys_copies_both_arrays_then_normalises)
{
    flag_track track;
    const int32_t times[] = {100, 300};
    const uint32_t values[] = {5, 6};
    track.default_value = 9;
    track.set_keys(times, values, 2);
    EXPECT_EQ(track.times, (std::vector<int32_t>{0, 100, 300}));
    EXPECT_EQ(track.values, (std::vector<uint32_t>{9, 5, 6}));
    // Setting no keys replaces the old ones: only the added key at 0 is left, so any time gives
    // the default 9.
    track.set_keys(nullptr, nullptr, 0);
    EXPECT_EQ(track.count, 1u);
    EXPECT_EQ(track.step_value(123), 9u);
}

TEST(key_track, an_empty_track_gives_its_default_everywhere)
{
    vector_track track;
    track.default_value = D3DXVECTOR3(1, 2, 3);
    fill(track, {}, {});
    // The only key is the one added at 0. Times before, on and after it, and NaN, must all end at
    // that key's value.
    for (float t : {-1e9f, -1.0f, 0.0f, 0.5f, 1e9f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(track.lerp(t), D3DXVECTOR3(1, 2, 3)) << t;
}

TEST(key_track, step_takes_the_first_key_at_or_after_t)
{
    flag_track track;
    fill(track, {0, 500}, {1u, 0u});
    const struct {
        float t;
        uint32_t want;
    } cases[] = {{-10, 1}, {0, 1}, {0.001f, 0}, {250, 0}, {500, 0}, {501, 0}, {1e9f, 0}};
    // The value changes just after a key, not on the next one: 0.001 already takes the value of
    // the key at 500. Past the last key its value stays.
    for (const auto& c : cases) {
        EXPECT_EQ(track.step_value(c.t), c.want) << c.t;
        // A fresh track starts its search at cursor 0. Equal answers show that where the reused
        // cursor stood has no effect on the result.
        flag_track fresh;
        fill(fresh, {0, 500}, {1u, 0u});
        EXPECT_EQ(fresh.step_value(c.t), c.want) << c.t;
    }
    flag_track three;
    fill(three, {0, 100, 200}, {10u, 20u, 30u});
    EXPECT_EQ(three.step_value(50), 20u);
    EXPECT_EQ(three.step_value(100), 20u);
    EXPECT_EQ(three.step_value(150), 30u);
    EXPECT_EQ(three.step_value(250), 30u);
}

TEST(key_track, linear_evaluation_before_on_between_and_after_the_keys)
{
    // The keys become (0, 2), (100, 10) and (200, 30). At 50 the result is 2 + 0.5 * 8 = 6, and at
    // 175 it is 10 + 0.75 * 20 = 25.
    float_track track = float_keys({100, 200}, {10, 30}, 2);  // gains (0, 2)
    const struct {
        float t;
        float want;
    } cases[] = {
        {-50, 2},  // before the first key
        {0, 2},    // on the first key
        {50, 6},   // midpoint of the default and the key at 100
        {100, 10}, // on a key: f = 1
        {150, 20},
        {175, 25},
        {200, 30},
        {10000, 30},  // after the last key
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(track.lerp(c.t), c.want) << c.t;
        float_track fresh = float_keys({100, 200}, {10, 30}, 2);
        EXPECT_FLOAT_EQ(fresh.lerp(c.t), c.want) << c.t;
    }
}

TEST(key_track, linear_evaluation_is_unclamped_and_per_component)
{
    colour_track colour;
    fill(colour, {0, 100}, {D3DXVECTOR4(-1, 0, 2, 1), D3DXVECTOR4(3, 1, -2, 0)});
    // At 25 the fraction is 0.25, so x is -1 + 0.25 * 4 = 0 and z is 2 - 0.25 * 4 = 1. Keys
    // clamped to 0..1 first would give 0.25 and 0.75 instead.
    const D3DXVECTOR4 c = colour.lerp(25);
    EXPECT_FLOAT_EQ(c.x, 0);
    EXPECT_FLOAT_EQ(c.y, 0.25f);
    EXPECT_FLOAT_EQ(c.z, 1);
    EXPECT_FLOAT_EQ(c.w, 0.75f);
    vector_track v;
    fill(v, {0, 10}, {D3DXVECTOR3(0, 10, -10), D3DXVECTOR3(10, 0, 10)});
    EXPECT_EQ(v.lerp(5), D3DXVECTOR3(5, 5, 0));
}

TEST(key_track, the_cursor_gives_fresh_search_results_whatever_came_before)
{
    const std::vector<int32_t> times = {-100, 0, 100, 200, 300};
    const std::vector<float> values = {1, 2, 3, 4, 5};
    // Loop wraps (150, 50, 150), jumps back to the start, past the end and
    // back, exact key times.
    const std::vector<std::vector<float>> sequences = {
        {150, 50, 150},
        {0, 100, 200, 300, 400, 0, 100},
        {1000, -1000, 1000, 250, 250, -100},
        {300, 299.5f, 0.5f, -99, 301},
    };
    for (const auto& sequence : sequences) {
        // This track keeps its cursor through the whole sequence, while the fresh one made for
        // each time starts over. Any dependence on earlier searches shows as a difference.
        float_track track = float_keys(times, values);
        for (float t : sequence) {
            float_track fresh = float_keys(times, values);
            ASSERT_EQ(track.find_key(t), full_scan(track, t)) << t;
            track.find_key(t);  // again at the same time
            EXPECT_EQ(track.cursor, full_scan(track, t));
            EXPECT_FLOAT_EQ(track.lerp(t), fresh.lerp(t)) << t;
        }
    }
}

TEST(key_track, going_back_to_the_first_key_leaves_the_cursor_at_zero)
{
    float_track track = float_keys({0, 100, 200}, {1, 2, 3});
    // Puts the cursor on the key at 200, so the next search has to walk back over two keys and
    // stop at index 0.
    EXPECT_EQ(track.find_key(150), 2u);
    EXPECT_EQ(track.find_key(-5), 0u);
    EXPECT_EQ(track.cursor, 0u);
    EXPECT_EQ(track.find_key(-10), 0u);
    // last_time follows the time asked for, even when the search does not move the cursor.
    EXPECT_EQ(track.last_time, -10);
}

TEST(key_track, spans_beyond_32_bits_interpolate_exactly)
{
    // (INT_MIN, 0) is a span of 2^31, one more than an i32 holds.
    const struct {
        float t;
        float want;
    } cases[] = {{-1073741824.0f, 0.25f}, {-1.0f, 0.5f}, {0, 0.5f}, {1073741824.0f, 0.75f}, {2147483647.0f, 1},
                 {-2147483648.0f, 0}, {-3e9f, 0}};
    // Normalising adds (0, 0.5) between the two keys. -1073741824 is -2^30, halfway through the
    // first span, hence 0.25. 2147483647.0f rounds to 2^31, past the last key, and so gives that
    // key's value.
    for (const auto& c : cases) {
        float_track track = float_keys({INT_MIN, INT_MAX}, {0, 1}, 0.5f);
        EXPECT_NEAR(track.lerp(c.t), c.want, 1e-6f) << c.t;
    }
}

TEST(key_track, keys_out_of_order_interpolate_only_between_the_keys_around_t)
{
    // Whatever order a file wrote its keys in, the key found is the first at
    // or after t and its neighbour before lies below t, so the value stays
    // between theirs: nothing extrapolates, divides by zero or overflows.
    const std::vector<std::vector<int32_t>> key_sets = {
        {0, 200, 100, 300},
        {300, -5, 100, 100, 50},
        {INT_MAX, 0, INT_MIN, 5, 5},
        {0, INT_MIN, INT_MAX, -1, 1},
    };
    // The times jump back and forth so that the cursor crosses the unordered keys in both
    // directions.
    const std::vector<float> times = {150, 50, 150, 250, -3, 400, 99, 100, 101, -2e9f, 2e9f, 0, 75, 60, 350};
    for (const auto& keys : key_sets) {
        std::vector<float> values;
        for (size_t i = 0; i < keys.size(); ++i)
            values.push_back(float(i * 10));
        // The second set has no key at 0, so normalising adds one with the value -7.
        float_track track = float_keys(keys, values, -7);
        for (float t : times) {
            // Searching a copy leaves the real track's cursor where it was. The lerp below then
            // starts from the same state and settles on the same index i.
            float_track probe = track;
            const uint32_t i = probe.find_key(t);
            const float got = track.lerp(t);
            ASSERT_TRUE(std::isfinite(got));
            // At either end there is no pair of keys around t, and reading i - 1 or i would leave
            // the array. The value must be exactly that of the end key.
            if (i == 0 || i == track.count) {
                EXPECT_EQ(got, track.values[i == 0 ? 0 : track.count - 1]) << t;
                continue;
            }
            // Unordered keys can have several valid places: in 0, 200, 100, 300 both index 1 and
            // index 3 fit t = 150. So only the two bounds are checked, not the result of a full
            // scan. The strict lower bound also rules out two equal times as the pair, which keeps
            // the span above zero.
            EXPECT_GE(double(track.times[i]), double(t));
            EXPECT_LT(double(track.times[i - 1]), double(t));
            const float lo = std::min(track.values[i - 1], track.values[i]);
            const float hi = std::max(track.values[i - 1], track.values[i]);
            EXPECT_GE(got, lo) << t;
            EXPECT_LE(got, hi) << t;
        }
    }
}

TEST(key_track, a_nan_time_evaluates_at_time_zero_and_leaves_the_cursor_usable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float_track track = float_keys({-100, 0, 100}, {1, 2, 3});
    EXPECT_FLOAT_EQ(track.lerp(50), 2.5f);
    EXPECT_FLOAT_EQ(track.lerp(nan), 2);
    // Comparisons with NaN are false, so a NaN kept here would upset the next search's choice of
    // direction.
    EXPECT_FALSE(std::isnan(track.last_time));
    EXPECT_FLOAT_EQ(track.lerp(50), 2.5f);
    flag_track flags;
    fill(flags, {0, 100}, {1u, 0u});
    // The value of the key at 0, the same as for a time of 0.
    EXPECT_EQ(flags.step_value(nan), 1u);
    EXPECT_EQ(flags.step_value(50), 0u);
}

}  // namespace
