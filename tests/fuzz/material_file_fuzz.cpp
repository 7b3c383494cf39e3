// A material file parsed beside three material names: every accepted file
// gives one path per material, each empty or inside the material's folder
// and no longer than a path may be.
#include <cstdlib>
#include <string>
#include <vector>

#include "model/material_file.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/material_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    struct named {
        const char* name;
        const char* folder;
    };
    // The expected folder is the name's own folder plus Texture. A bare name gives just that, a
    // drive such as D: is dropped, and the slashes of the name stay as they are.
    const named names[] = {{"m.mat", "Texture\\"}, {"models\\hero.mat", "models\\Texture\\"},
                           {"D:\\game/x.mat", "\\game/Texture\\"}};
    for (const named& n : names) {
        std::vector<std::string> paths;
        if (parse_material_file(data, size, n.name, &paths) != material_file_check::accepted) {
            if (!paths.empty())
                std::abort();
            continue;
        }
        // Each material takes up at least its head and 8 more bytes after the file header, so a
        // count beyond that was never backed by data. The product is made in 64 bits so that it
        // cannot wrap.
        if (uint64_t(paths.size()) * (material_head_size + 8) > size - material_file_header_size)
            std::abort();
        const std::string folder = n.folder;
        for (const std::string& path : paths)
            if (path.size() > max_texture_path_length ||
                (!path.empty() && path.compare(0, folder.size(), folder) != 0))
                std::abort();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzz_seeds()
{
    // One seed has a material and a texture with every property type, another has three materials
    // left at their defaults.
    material_fixture every;
    material_fixture_material material;
    material.properties = every_material_property_type();
    material.textures.push_back({"C:\\a\\b.c.d", every_material_property_type()});
    every.materials = {material};
    material_fixture bare;
    bare.materials.resize(3);
    return {build_material_file(sample_material_fixture()), build_material_file(every), build_material_file(bare)};
}
