/*
 * Decodes every fixture once on a single thread for reference pixels, then has four threads decode
 * the same set at once and compares each result with that reference.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/image/decoded_image.h"
#include "tools/image_fixtures.h"

namespace {

// The loader thread and the host thread decode at the same time: nothing a
// decoder keeps may be shared between calls.
TEST(image_decoding, threads_decode_at_the_same_time)
{
    const std::vector<image_fixture> fixtures = image_fixtures();
    std::vector<decoded_image> alone(fixtures.size());
    for (size_t i = 0; i < fixtures.size(); ++i)
        ASSERT_TRUE(decode_image(fixtures[i].bytes.data(), fixtures[i].bytes.size(), &alone[i])) << fixtures[i].name;

    // Workers only read the fixtures and reference images, and each appends failed indices to its
    // own list, so no lock is needed.
    auto decode_all = [&](size_t start, std::vector<size_t>* mismatches) {
        for (int round = 0; round < 3; ++round) {
            for (size_t k = 0; k < fixtures.size(); ++k) {
                const size_t i = (start + k) % fixtures.size();
                decoded_image image;
                if (!decode_image(fixtures[i].bytes.data(), fixtures[i].bytes.size(), &image) ||
                    image.pixels != alone[i].pixels)
                    mismatches->push_back(i);
            }
        }
    };
    std::vector<std::vector<size_t>> mismatches(4);
    std::vector<std::thread> threads;
    // Staggered starts make threads decode different images at once: 8 fixtures give starts 0, 2,
    // 4 and 6, and the modulo wraps each pass.
    for (size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back(decode_all, t * fixtures.size() / mismatches.size(), &mismatches[t]);
    for (std::thread& thread : threads)
        thread.join();
    // Read only after the joins, when no worker can still be appending.
    for (const auto& list : mismatches)
        for (size_t i : list)
            ADD_FAILURE() << fixtures[i].name << " decoded differently on a second thread";
}

}  // namespace
