/*
 * Opens a file through the host, has it read into a buffer and closes it.
 */
#include "media/media_file_reading.h"

#include "base/host_file_access.h"

void read_whole_media_file(const char* name, ID3DXBuffer** buffer)
{
    if (!g_OpenFile)
        return;
    if (host_file* file = g_OpenFile(name, 0, 0)) {
        read_file_to_buffer(file, buffer);
        file->close();
    }
}
