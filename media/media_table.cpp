/*
 * Keeps media in a table indexed by handle, with a name map per type and a list ordered by last
 * use. A request creates an entry once; acquiring it stamps the time, moves it to the end of the
 * list and advances its loading, while expiry works from the front. Entries are not removed
 * singly, so handles hold until shut-down. The placeholder must be registered first, because 0
 * also stands for a refused type or an unknown name.
 */
#include "media/media_table.h"

#include "base/frame_clock.h"
#include "base/settings.h"
#include "media/loader.h"

std::vector<media_entry> media_table;
std::vector<media_type> media_types;
index_list<media_handle> media_lru;

uint32_t register_media_type(media_init_function init, media_create_function create,
                             media_shutdown_function shutdown)
{
    if (!init())
        return 0;
    media_types.push_back(media_type{create, shutdown, {}});
    return static_cast<uint32_t>(media_types.size() - 1);
}

media_handle find_or_create_media(uint32_t type, const char* name, uintptr_t arg)
{
    if (type >= media_types.size() || !name)
        return 0;
    auto& names = media_types[type].names;
    const auto found = names.find(name);
    if (found != names.end())
        return found->second;
    media_t* media = media_types[type].create(name, arg);
    if (!media)
        return 0;
    const auto handle = static_cast<media_handle>(media_table.size());
    media_table.push_back(media_entry{media, type, 0, 0.0f});
    names.emplace(name, handle);
    return handle;
}

media_handle find_media(uint32_t type, const char* name)
{
    if (type >= media_types.size() || !name)
        return 0;
    const auto& names = media_types[type].names;
    const auto found = names.find(name);
    return found == names.end() ? 0 : found->second;
}

uint32_t get_media_type(media_handle handle)
{
    return handle < media_table.size() ? media_table[handle].type : 0;
}

bool acquire_media(media_handle handle, bool wait, void** out)
{
    if (handle >= media_table.size())
        return false;
    media_entry& entry = media_table[handle];
    entry.last_use = frame_clock;
    if (entry.lru_node == 0) {
        media_lru.insert_after(media_lru.last(), handle);
        // insert_after returns no index, but the new node is now the last one. It is never 0, the
        // sentinel, so 0 can mean not linked.
        entry.lru_node = media_lru.last();
    }
    media_lru.move_after(entry.lru_node, media_lru.last());
    return entry.media->ensure_ready(wait, out);
}

bool collect_finished_tasks(media_t* until, bool wait)
{
    if (!loader)
        return until && until->state == task_state_loaded;
    task_t* task = nullptr;
    if (wait) {
        do {
            if (!loader->pop_finished(&task, wait_forever))
                return false;
            // Other media that come out on the way are marked too; their own ensure_ready later
            // finds them loaded.
            static_cast<media_t*>(task)->state = task_state_loaded;
        } while (task != until);
        return true;
    }
    while (loader->pop_finished(&task, 0))
        static_cast<media_t*>(task)->state = task_state_loaded;
    return until && until->state == task_state_loaded;
}

void expire_media()
{
    // In milliseconds, in double: the setting times 1000 may not fit 32 bits.
    const double period = double(static_cast<uint32_t>(settings.media_guarantee_period)) * 1000.0;
    uint32_t n = media_lru.first();
    while (n != 0) {
        media_entry& entry = media_table[media_lru.nodes[n].value];
        const double age = double(frame_clock) - double(entry.last_use);
        // The least recently used come first, so the first entry that is young enough ends the
        // walk. With a period of 5 the limit is 5000: an age of 5000 stays, 5001 goes.
        if (!(age > period))
            return;
        // Read before erase gives the node up for reuse.
        const uint32_t next = media_lru.nodes[n].next;
        media_t* media = entry.media;
        if (media->state == task_state_queued)
            collect_finished_tasks(media, false);
        // A media still queued may be in use by the loader thread, so it keeps its content and its
        // node until a later call.
        if (media->state != task_state_queued) {
            media->unload();
            media->state = task_state_idle;
            media_lru.erase(n);
            entry.lru_node = 0;
            entry.last_use = 0.0f;
        }
        n = next;
    }
}

void wait_for_pending_media()
{
    for (media_entry& entry : media_table)
        if (entry.media->state == task_state_queued)
            collect_finished_tasks(entry.media, true);
}

void notify_media_device_lost()
{
    for (media_entry& entry : media_table)
        entry.media->on_device_lost();
}

void release_all_media()
{
    for (media_entry& entry : media_table) {
        // The loader must have handed the media back before it is destroyed, or its thread would
        // work on a deleted object.
        if (entry.media->state == task_state_queued)
            collect_finished_tasks(entry.media, true);
        entry.media->destroy();
    }
    std::vector<media_entry>().swap(media_table);
    for (media_type& type : media_types)
        type.shutdown();
    std::vector<media_type>().swap(media_types);
    media_lru.clear();
    // Last, since the loop above still needed the loader to collect queued media.
    destroy_loader();
}
