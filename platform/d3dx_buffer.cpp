#include "platform/d3dx_buffer.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {

// Header and bytes share one allocation; the loader thread and the host
// thread may hold references to the same buffer, hence the atomic count.
class d3dx_buffer final : public ID3DXBuffer {
public:
    explicit d3dx_buffer(uint32_t size) : size_(size) {}

    uint32_t AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

    uint32_t Release() override
    {
        const uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            this->~d3dx_buffer();
            ::operator delete(static_cast<void*>(this), alignment);
        }
        return left;
    }

    void* GetBufferPointer() override { return reinterpret_cast<unsigned char*>(this) + data_offset(); }
    uint32_t GetBufferSize() override { return size_; }

    // Decoders and vertex data read the bytes as wider types.
    static constexpr std::align_val_t alignment{16};
    static constexpr size_t data_offset() { return (sizeof(d3dx_buffer) + 15u) & ~size_t(15u); }

private:
    std::atomic<uint32_t> references_{1};
    uint32_t size_;
};

}  // namespace

HRESULT D3DXCreateBuffer(uint32_t size, ID3DXBuffer** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    if (size > SIZE_MAX - d3dx_buffer::data_offset())
        return E_OUTOFMEMORY;
    void* memory = ::operator new(d3dx_buffer::data_offset() + size, d3dx_buffer::alignment, std::nothrow);
    if (!memory)
        return E_OUTOFMEMORY;
    *out = new (memory) d3dx_buffer(size);
    return S_OK;
}
