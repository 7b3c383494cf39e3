// The portable build registers no media types: models find nothing.
#include "model/model_media_access.h"

namespace {

media_handle find_nothing(model_media_kind, const char*)
{
    return 0;
}

void* acquire_nothing(media_handle, bool)
{
    return nullptr;
}

}  // namespace

const model_media_access model_media_table_access = {find_nothing, acquire_nothing};
