/*
 * Copies a host file, or one item of a packed file, into a new buffer through the shared
 * read_sized, which differs per caller just in the read callback.
 */
#include "base/host_file_access.h"
#include "platform/d3dx_buffer.h"

open_file_function g_OpenFile = nullptr;
create_file_function g_CreateFile = nullptr;
open_ini_file_function g_OpenIniFile = nullptr;

namespace {

template <typename read_into>
bool read_sized(uint32_t size, ID3DXBuffer** out, read_into read)
{
    // Unsigned, so a size of 0xFFFFFFFF fails here too.
    if (size == 0 || size > max_host_file_size)
        return false;
    ID3DXBuffer* buffer = nullptr;
    if (FAILED(D3DXCreateBuffer(size, &buffer)) || !buffer)
        return false;
    // A short read releases the buffer, since the caller receives it only when every byte arrived.
    if (read(buffer->GetBufferPointer(), size) != size) {
        buffer->Release();
        return false;
    }
    *out = buffer;
    return true;
}

}  // namespace

bool read_file_to_buffer(host_file* file, ID3DXBuffer** out)
{
    return read_sized(file->get_size(), out, [file](void* memory, uint32_t size) { return file->read(memory, size); });
}

bool read_file_item_to_buffer(host_file* file, uint32_t index, ID3DXBuffer** out)
{
    return read_sized(file->get_item_size(index), out, [file, index](void* memory, uint32_t) {
        // read_item takes the address of the pointer, hence a local copy.
        void* destination = memory;
        return file->read_item(index, &destination);
    });
}
