/*
 * Carries a mesh file from raw bytes to a skeleton and source arrays, and answers queries about
 * the result. read fills file_data, parse consumes it, and the getters return null, zero or
 * no_mesh_socket while the part they need is absent. find_socket can add sockets to the skeleton,
 * and parse replays those additions after a reload.
 */
#include "model/mesh_media.h"

#include "media/media_file_reading.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"

media_t* create_mesh_media(const char* name, uintptr_t)
{
    return new mesh_media_t(name);
}

void mesh_media_t::read()
{
    read_whole_media_file(name.c_str(), &file_data);
}

void mesh_media_t::parse()
{
    if (!file_data)
        return;
    mesh_file_data parsed;
    const mesh_file_check check = parse_mesh_file(static_cast<const uint8_t*>(file_data->GetBufferPointer()),
                                                  file_data->GetBufferSize(), &parsed);
    // Everything the later steps need has been copied out.
    release_and_clear(file_data);
    if (check != mesh_file_check::accepted) {
        unload();
        return;
    }
    source.reset(new mesh_source(std::move(parsed.source)));
    skeleton.reset(new mesh_skeleton(std::move(parsed.skeleton)));
    // Replaying in the recorded order gives the same indices again: if the file holds 3 sockets,
    // two appended names return to 3 and 4.
    for (const std::string& socket_name : appended_sockets)
        find_mesh_socket(*skeleton, socket_name.c_str());
}

void mesh_media_t::unload()
{
    release_and_clear(file_data);
    source.reset();
    skeleton.reset();
    release_geometry();
}

// The destructor is private, so outside code ends the object through this call and must not touch
// it afterwards.
void mesh_media_t::destroy()
{
    unload();
    delete this;
}

void* mesh_media_t::get_interface()
{
    // The cast matters because mesh_t is the second base: its address can differ from that of the
    // object, and a void pointer cannot be adjusted later.
    return skeleton && geometry ? static_cast<mesh_t*>(this) : nullptr;
}

uint32_t mesh_media_t::get_bone_count()
{
    return skeleton ? static_cast<uint32_t>(skeleton->bones.size()) : 0;
}

mesh_bone_t* mesh_media_t::get_bone(uint32_t index)
{
    return skeleton && index < skeleton->bones.size() ? &skeleton->bones[index] : nullptr;
}

uint32_t mesh_media_t::get_skin_bone_count()
{
    return skeleton ? static_cast<uint32_t>(skeleton->skin_bones.size()) : 0;
}

uint32_t mesh_media_t::get_skin_bone(uint32_t skin_index)
{
    // The fallback 0 is also a valid bone index, so callers should stay below get_skin_bone_count.
    return skeleton && skin_index < skeleton->skin_bones.size() ? skeleton->skin_bones[skin_index] : 0;
}

uint32_t mesh_media_t::get_socket_count()
{
    return skeleton ? static_cast<uint32_t>(skeleton->sockets.size()) : 0;
}

mesh_socket_t* mesh_media_t::get_socket(uint32_t index)
{
    return skeleton && index < skeleton->sockets.size() ? &skeleton->sockets[index] : nullptr;
}

uint32_t mesh_media_t::find_socket(const char* socket_name)
{
    if (!skeleton)
        return no_mesh_socket;
    const size_t before = skeleton->sockets.size();
    const uint32_t found = find_mesh_socket(*skeleton, socket_name);
    // Growth of the list shows that the lookup appended a socket; a name found among the existing
    // ones is not recorded.
    if (skeleton->sockets.size() > before)
        appended_sockets.emplace_back(socket_name);
    return found;
}

const void* mesh_media_t::get_ranges()
{
    return geometry && geometry->ranges ? geometry->ranges->GetBufferPointer() : nullptr;
}

uint32_t mesh_media_t::get_range_influences(uint32_t index)
{
    // Rigid and indexed meshes get 0 for every index, as only the blended conversion fills the
    // list.
    return geometry && index < geometry->range_influences.size() ? geometry->range_influences[index] : 0;
}
