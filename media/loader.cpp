#include "media/loader.h"

loader_t* loader = nullptr;

void (*loader_push_seam)(loader_push where) = nullptr;

void destroy_loader()
{
    if (loader) {
        loader->stop();  // first: a loader whose thread still runs is not deleted
        delete loader;
        loader = nullptr;
    }
}
