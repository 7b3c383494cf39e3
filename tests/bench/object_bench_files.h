// Files the benchmarks of placed objects write before they start the
// module: the settings they run under and the textured material their
// models wear.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/bench/frame_bench_support.h"
#include "tests/support/temp_folder.h"
#include "tools/image_fixtures.h"
#include "tools/material_fixtures.h"

namespace object_bench {

// The frame benchmark's settings, with media loaded on the main thread
// (no loader thread to time), 32-bit colour and uncompressed textures.
inline std::string config_text()
{
    return std::string(frame_bench::config_text) +
           "enable_background_loader=0\nenable_32bits_color=1\nuse_compressed_texture_format=0\n";
}

// "m/skin.mat": one material over "m/Texture/skin.png", 8 x 8 texels of
// (200, 160, 80).
inline void write_skin_material(const temp_folder& folder)
{
    std::filesystem::create_directories(folder.file("m/Texture"));
    folder.write("m/Texture/skin.png", encode_png(std::vector<uint32_t>(64, 0xFFC8A050u), 8, 8, true));
    material_fixture material;
    material.materials.push_back({{1001, 202}, {{"skin.png", {105}}}});
    folder.write("m/skin.mat", build_material_file(material));
}

}  // namespace object_bench
