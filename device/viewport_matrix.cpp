/*
 * Builds a matrix for row vectors: scale on the diagonal, offset in the fourth row.
 */
#include "device/viewport_matrix.h"

#include <cstring>

void make_viewport_matrix(D3DMATRIX* out, const D3DVIEWPORT9* viewport)
{
    std::memset(out, 0, sizeof(*out));
    const float width = static_cast<float>(viewport->Width);
    const float height = static_cast<float>(viewport->Height);
    out->_11 = width / 2.0f;
    // Negative because clip y points up: with Y 0 and Height 600, y = 1 lands on 0.
    out->_22 = -(height / 2.0f);
    out->_33 = viewport->MaxZ - viewport->MinZ;
    out->_41 = static_cast<float>(viewport->X) + width / 2.0f;
    out->_42 = static_cast<float>(viewport->Y) + height / 2.0f;
    out->_43 = viewport->MinZ;
    out->_44 = 1.0f;
}
