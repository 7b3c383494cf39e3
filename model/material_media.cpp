/*
 * Takes a material file through its load steps: read fills file_buffer, parse turns it into
 * entries and releases it, finish swaps each path for a texture handle. Each step works on what
 * the one before left, so their order matters.
 */
#include "model/material_media.h"

#include "media/media_file_reading.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "model/material_file.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"

media_t* create_material_media(const char* name, uintptr_t)
{
    return new material_media_t(name);
}

void material_media_t::read()
{
    read_whole_media_file(name.c_str(), &file_buffer);
}

void material_media_t::parse()
{
    if (!file_buffer)
        return;
    run_media_step(this, [this] {
        std::vector<std::string> paths;
        const material_file_check check = parse_material_file(
            static_cast<const uint8_t*>(file_buffer->GetBufferPointer()), file_buffer->GetBufferSize(), name, &paths);
        if (check != material_file_check::accepted) {
            unload();
            return;
        }
        entries.resize(paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
            entries[i].texture_path.swap(paths[i]);
        // The paths are copies, so the file bytes can go.
        release_and_clear(file_buffer);
    });
}

void material_media_t::finish()
{
    for (_material_subset_t& entry : entries) {
        entry.texture = find_or_create_media(texture_media_type, entry.texture_path.c_str(), 0);
        // Swapping with a temporary frees the string's storage, which clear() need not do.
        std::string().swap(entry.texture_path);
    }
}

void material_media_t::unload()
{
    release_and_clear(file_buffer);
    std::vector<_material_subset_t>().swap(entries);
}

void material_media_t::destroy()
{
    unload();
    delete this;
}

void* material_media_t::get_interface()
{
    // Converted before the type is lost, since the material_t base may lie at another address than
    // this. A file with zero materials also gives null.
    return entries.empty() ? nullptr : static_cast<material_t*>(this);
}

material_subset_t* material_media_t::get_subset(uint32_t index)
{
    // Points into entries, so it is invalid after unload.
    return index < entries.size() ? &entries[index] : nullptr;
}
