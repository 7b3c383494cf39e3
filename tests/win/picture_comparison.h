// Comparing pixels read back from a render target (X8R8G8B8 words): one
// colour against another within a tolerance, and a whole picture against
// a reference away from the reference's edges, where rasterisers differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct rgb {
    int r, g, b;
};

inline rgb rgb_of(uint32_t c)
{
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

inline bool near_colour(uint32_t got, uint32_t want, int tolerance = 6)
{
    const rgb g = rgb_of(got), w = rgb_of(want);
    return std::abs(g.r - w.r) <= tolerance && std::abs(g.g - w.g) <= tolerance && std::abs(g.b - w.b) <= tolerance;
}

// Two size x size pictures agree within tolerance wherever the reference
// is not within margin of an edge between its lit pixels (more than 10
// from the background) and its unlit ones; a reference of fewer than 100
// lit pixels compared that way shows too little to tell.
inline ::testing::AssertionResult pictures_agree(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                                 int size, uint32_t background, int margin, int tolerance)
{
    auto lit = [&](int x, int y) { return !near_colour(want[size_t(y) * size + x], background, 10); };
    int wrong = 0, lit_count = 0;
    std::string first;
    for (int y = margin; y < size - margin; ++y)
        for (int x = margin; x < size - margin; ++x) {
            bool edge = false;
            for (int dy = -margin; dy <= margin && !edge; ++dy)
                for (int dx = -margin; dx <= margin && !edge; ++dx)
                    edge = lit(x + dx, y + dy) != lit(x, y);
            if (edge)
                continue;
            lit_count += lit(x, y) ? 1 : 0;
            if (!near_colour(got[size_t(y) * size + x], want[size_t(y) * size + x], tolerance) && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    if (lit_count < 100)
        return ::testing::AssertionFailure() << "the reference shows only " << lit_count << " pixels";
    if (wrong)
        return ::testing::AssertionFailure() << wrong << " pixels differ, first at " << first;
    return ::testing::AssertionSuccess();
}
