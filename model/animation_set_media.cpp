/*
 * Loads an animation file in two steps and answers look-ups on the result. The read step leaves
 * the bytes in file_buffer, and parse turns them into animations and then drops the buffer. A
 * refused file goes through unload, which leaves no animations, so get_interface returns null.
 */
#include "model/animation_set_media.h"

#include <cstring>

#include "media/media_file_reading.h"
#include "model/animation_file.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"

media_t* create_animation_set_media(const char* name, uintptr_t)
{
    return new animation_set_media_t(name);
}

void animation_set_media_t::read()
{
    read_whole_media_file(name.c_str(), &file_buffer);
}

void animation_set_media_t::parse()
{
    if (!file_buffer)
        return;
    run_media_step(this, [this] {
        const animation_file_check check = parse_animation_file(
            static_cast<const uint8_t*>(file_buffer->GetBufferPointer()), file_buffer->GetBufferSize(), &animations);
        if (check != animation_file_check::accepted) {
            unload();
            return;
        }
        release_and_clear(file_buffer);
    });
}

void animation_set_media_t::unload()
{
    release_and_clear(file_buffer);
    // Swapping with an empty vector also frees the storage, which clear() would keep; pointers
    // from get_animation are dead after this.
    std::vector<_animation_t>().swap(animations);
}

void animation_set_media_t::destroy()
{
    unload();
    delete this;
}

void* animation_set_media_t::get_interface()
{
    // The cast picks the animation_set_t base, whose address can differ from that of the object
    // once it is stored as void*.
    return animations.empty() ? nullptr : static_cast<animation_set_t*>(this);
}

animation_t* animation_set_media_t::get_animation(uint32_t index)
{
    return index < animations.size() ? &animations[index] : nullptr;
}

int32_t animation_set_media_t::find_animation(const char* animation_name)
{
    if (!animation_name)
        return -1;
    for (size_t i = 0; i < animations.size(); ++i)
        if (std::strcmp(animations[i].name, animation_name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}
