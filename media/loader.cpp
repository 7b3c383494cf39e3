#include "media/loader.h"

loader_t* loader = nullptr;

void destroy_loader()
{
    if (loader) {
        loader->stop();
        delete loader;
        loader = nullptr;
    }
}
