// A keyframe curve over signed millisecond times: the value of an effect
// part's property at a time t. The search keeps a cursor so that time moving
// forward, frame after frame, resumes where the last search ended instead of
// scanning from the first key.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx_math.h"

// Linear blend of two key values, per component.
inline float blend_key_values(float a, float b, double f)
{
    return float((1.0 - f) * a + f * b);
}
inline D3DXVECTOR3 blend_key_values(const D3DXVECTOR3& a, const D3DXVECTOR3& b, double f)
{
    return {blend_key_values(a.x, b.x, f), blend_key_values(a.y, b.y, f), blend_key_values(a.z, b.z, f)};
}
inline D3DXVECTOR4 blend_key_values(const D3DXVECTOR4& a, const D3DXVECTOR4& b, double f)
{
    return {blend_key_values(a.x, b.x, f), blend_key_values(a.y, b.y, f), blend_key_values(a.z, b.z, f),
            blend_key_values(a.w, b.w, f)};
}

// Value is uint32_t (flags, step-evaluated), float (linear), D3DXVECTOR3 or
// D3DXVECTOR4 (linear, per component). Times are expected ascending but are
// never sorted: files depend on the order they were written in.
template <typename Value>
struct key_track {
    uint32_t count = 0;
    Value default_value = {};
    uint32_t cursor = 0;
    float last_time = 0;
    std::vector<int32_t> times;
    std::vector<Value> values;

    key_track() { normalize(); }

    // Makes count match both arrays and guarantees a key at time exactly 0,
    // inserted before the first key at or after 0 (appended when every key
    // is negative) with default_value.
    void normalize()
    {
        size_t n = times.size() < values.size() ? times.size() : values.size();
        times.resize(n);
        values.resize(n);
        size_t i = 0;
        while (i < n && times[i] < 0)
            ++i;
        if (i == n || times[i] != 0) {
            times.insert(times.begin() + std::ptrdiff_t(i), 0);
            values.insert(values.begin() + std::ptrdiff_t(i), default_value);
        }
        count = uint32_t(times.size());
        cursor = 0;
        last_time = float(times[0]);
    }

    void set_keys(const int32_t* key_times, const Value* key_values, uint32_t n)
    {
        times.assign(key_times, key_times + n);
        values.assign(key_values, key_values + n);
        normalize();
    }

    // Index of the first key at or after t, count when every key is before
    // it. Forward in time resumes at the cursor; backward rescans from 0 up
    // to the cursor. A NaN time searches as time 0, where every track has a
    // key, so no NaN reaches the cursor or the values.
    uint32_t find_key(float t)
    {
        if (std::isnan(t))
            t = 0;
        const float previous = last_time;
        last_time = t;
        const double at = t;
        const uint32_t c = cursor;
        if (t >= previous) {
            for (uint32_t i = c; i < count; ++i)
                if (double(times[i]) >= at)
                    return cursor = i;
            return cursor = count;
        }
        for (uint32_t i = 0; i < c; ++i)
            if (double(times[i]) >= at)
                return cursor = i;
        return c;
    }

    // The value of the first key at or after t (not of the key before t),
    // the last key's past the end.
    Value step_value(float t)
    {
        const uint32_t i = find_key(t);
        return values[i == count ? count - 1 : i];
    }

    // Linear between the keys around t, unclamped; the first or last key's
    // value outside them.
    void lerp(float t, Value* out)
    {
        if (std::isnan(t))
            t = 0;
        const uint32_t i = find_key(t);
        if (i == count) {
            *out = values[count - 1];
            return;
        }
        if (i == 0) {
            *out = values[0];
            return;
        }
        // In 64 bits: the span of two i32 times overflows 32. Keys out of
        // order give an empty or negative span, which would divide by zero
        // or extrapolate: the key found stands alone then.
        const int64_t span = int64_t(times[i]) - int64_t(times[i - 1]);
        if (span <= 0) {
            *out = values[i];
            return;
        }
        const double f = (double(t) - double(times[i - 1])) / double(span);
        *out = blend_key_values(values[i - 1], values[i], f);
    }

    Value lerp(float t)
    {
        Value out;
        lerp(t, &out);
        return out;
    }
};

typedef key_track<uint32_t> flag_track;
typedef key_track<float> float_track;
typedef key_track<D3DXVECTOR3> vector_track;
typedef key_track<D3DXVECTOR4> colour_track;
