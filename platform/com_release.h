// Letting go of a reference-counted platform object (a Direct3D object, a
// D3DX buffer) that a holder keeps in a pointer: the pointer is cleared, so
// a holder whose every path releases may release again safely.
#pragma once

template <typename object>
void release_and_clear(object*& pointer)
{
    if (pointer) {
        pointer->Release();
        pointer = nullptr;
    }
}
