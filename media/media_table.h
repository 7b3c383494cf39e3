// Every media object of the module, named by a handle: the index of its
// entry. Entries live from the first request of a (type, name) pair to
// shut-down; only their content comes and goes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/index_list.h"
#include "media/media_object.h"

typedef uint32_t media_handle;

struct media_entry {
    media_t* media;
    uint32_t type;
    uint32_t lru_node;  // 0: not linked
    float last_use;
};

typedef media_t* (*media_create_function)(const char* name, uintptr_t arg);
typedef void (*media_shutdown_function)();
typedef bool (*media_init_function)();

struct media_type {
    media_create_function create;
    media_shutdown_function shutdown;
    std::unordered_map<std::string, media_handle> names;
};

extern std::vector<media_entry> media_table;
extern std::vector<media_type> media_types;
extern index_list<media_handle> media_lru;

// Runs init; when it accepts, registers the type and returns its id, else 0.
uint32_t register_media_type(media_init_function init, media_create_function create,
                             media_shutdown_function shutdown);

// The media of that name, created (nothing read) on the first request. A
// type id that is not registered gives 0, the placeholder.
media_handle find_or_create_media(uint32_t type, const char* name, uintptr_t arg);
media_handle find_media(uint32_t type, const char* name);
uint32_t get_media_type(media_handle handle);

// Stamps the media as used now and drives it towards readiness.
bool acquire_media(media_handle handle, bool wait, void** out);

// Unloads the content of media unused for media_guarantee_period seconds.
void expire_media();

// Before a device reset: nothing in the loader's hands, default-pool
// objects released.
void wait_for_pending_media();
void notify_media_device_lost();

// Shut-down: destroys every media, the registry, and the loader.
void release_all_media();

// Takes finished tasks from the loader until the queue is empty (wait
// false) or until `until` has come out (wait true), marking each loaded.
bool collect_finished_tasks(media_t* until, bool wait);
