// A reference-counted block of bytes: every file the module reads into
// memory and every enumeration list of the device layer lives in one.
#pragma once

#include <cstdint>

#include "platform/d3d9_base.h"

class ID3DXBuffer {
public:
    virtual uint32_t AddRef() = 0;
    // Frees the buffer when the last reference goes; returns the count left.
    virtual uint32_t Release() = 0;
    virtual void* GetBufferPointer() = 0;
    virtual uint32_t GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};

// Makes a buffer of size bytes (contents unspecified) with one reference.
// Fails with D3DERR_INVALIDCALL for a null out and E_OUTOFMEMORY when the
// memory cannot be had; *out is written only on success.
HRESULT D3DXCreateBuffer(uint32_t size, ID3DXBuffer** out);
