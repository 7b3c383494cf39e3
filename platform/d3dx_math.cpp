/*
 * Builds, combines, inverts and applies 4x4 matrices for row vectors, with the small vector
 * operations they need. Matrix products go through one shared helper, and transforms compose left
 * to right: the leftmost matrix acts on a point first. The longest paths are projection and
 * unprojection, which both join world, view and projection into one matrix; one applies it and
 * then maps to the viewport, the other undoes the viewport mapping and applies the inverse. No
 * state is kept between calls. A function that can fail returns null before it writes its result,
 * and callers here pass that null on.
 */
#include "platform/d3dx_math.h"

#include <cfloat>
#include <cmath>

namespace {

// Each row of out is one row of a times the whole of b. A row of a is read in full before that row
// of out is written, but b is read again for every row, so out must not be the same object as b.
void multiply(D3DXMATRIX& out, const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    for (int r = 0; r < 4; ++r) {
        const float a0 = a.m[r][0], a1 = a.m[r][1], a2 = a.m[r][2], a3 = a.m[r][3];
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a0 * b.m[0][c] + a1 * b.m[1][c] + a2 * b.m[2][c] + a3 * b.m[3][c];
    }
}

void set_identity(D3DXMATRIX& out)
{
    out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// world * view * projection, any of them absent.
D3DXMATRIX combined_transform(const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    // Starting from the identity gives a usable matrix even when all three pointers are null. The
    // order of the steps matters because matrix products do not commute: world has to be the left
    // factor so that it acts on the object-space point first.
    D3DXMATRIX result;
    set_identity(result);
    if (world)
        result = *world;
    if (view)
        result = result * *view;
    if (projection)
        result = result * *projection;
    return result;
}

}  // namespace

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& right) const
{
    D3DXMATRIX product;
    multiply(product, *this, right);
    return product;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& right)
{
    const D3DXMATRIX left = *this;
    multiply(*this, left, right);
    return *this;
}

// Compares exactly, with no tolerance: 0 matches -0, values that differ by rounding do not match,
// and a matrix holding a NaN is unequal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != other.m[r][c])
                return false;
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    set_identity(*out);
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    // The product is finished in a local before *out is assigned, so out may be m1 or m2.
    D3DXMATRIX product;
    multiply(product, *m1, *m2);
    *out = product;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    D3DXMATRIX product;
    multiply(product, *m1, *m2);
    return D3DXMatrixTranspose(out, &product);
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // Without the local, transposing a matrix onto itself would overwrite elements that are still
    // to be read.
    D3DXMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = m->m[c][r];
    *out = t;
    return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* source)
{
    // Cofactors from the 2x2 minors of the top and bottom row pairs; double
    // keeps the cancellation in the minors from costing float precision.
    double a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = source->m[r][c];
    // s0 to s5 are minors of rows 0 and 1, c0 to c5 of rows 2 and 3; each product in det pairs
    // minors from complementary columns. For a scaling by 2, 4, 5 only s0 = 8 and c5 = 5 * 1 are
    // nonzero, so det is 40 and b[0][0] is 4 * 5 / 40 = 0.5.
    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (determinant)
        *determinant = static_cast<float>(det);
    // Only an exact zero counts as singular; a nearly singular matrix goes on and is refused below
    // only if an element leaves the float range.
    if (det == 0.0 || !std::isfinite(det))
        return nullptr;
    const double k = 1.0 / det;
    const double b[4][4] = {
        {(a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k, (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k,
         (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k, (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k},
        {(-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k, (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k,
         (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k, (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k},
        {(a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k, (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k,
         (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k, (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k},
        {(-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k, (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k,
         (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k, (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k},
    };
    // Collected in a local so that a failure at a later element leaves *out untouched, and so that
    // out may be the source, as in D3DXVec3Unproject.
    D3DXMATRIX inverse;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The negated form also catches NaN, for which the comparison is false. The test is
            // made in double, before the cast, because a finite double can still exceed what a
            // float holds.
            if (!(std::fabs(b[r][c]) <= FLT_MAX))
                return nullptr;
            inverse.m[r][c] = static_cast<float>(b[r][c]);
        }
    }
    *out = inverse;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz)
{
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

// Row 2 is the image of the y axis: (0, 1, 0) becomes (0, c, s), so a positive angle turns +y
// towards +z.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// Here (0, 0, 1) becomes (s, 0, c), turning +z towards +x, which is why the minus sign sits in the
// first row.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    const float length = D3DXVec3Length(axis);
    // An axis with an infinite or NaN length has no direction either, so it gets the identity just
    // like a zero axis.
    if (length == 0.0f || !std::isfinite(length))
        return D3DXMatrixIdentity(out);
    const float x = axis->x / length, y = axis->y / length, z = axis->z / length;
    // With the axis (0, 0, 2), normalised to z = 1, the first row becomes (c, s, 0, 0), the same
    // as D3DXMatrixRotationZ.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    // The transpose of the column-vector Rodrigues rotation, since these
    // matrices act on row vectors.
    *out = D3DXMATRIX(t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0,
                      t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0,
                      t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
    // Rz(roll) * Rx(pitch) * Ry(yaw) multiplied out.
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    // With pitch and roll both 0, the first row reduces to (cy, 0, -sy, 0), which is
    // D3DXMatrixRotationY(yaw).
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cr = std::cos(roll), sr = std::sin(roll);
    *out = D3DXMATRIX(cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy, 0,
                      cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy, 0,
                      cp * sy, -sp, cp * cy, 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    // The axes depend on each other in this order: forward first, then right from up and forward,
    // then the true up. With eye (0, 0, -5), at (0, 0, 0) and up (0, 1, 0) they are the unit axes,
    // and the last row holds z = 5, so the origin lies 5 in front of the eye.
    D3DXVECTOR3 zaxis = *at - *eye;
    D3DXVec3Normalize(&zaxis, &zaxis);
    D3DXVECTOR3 xaxis;
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    // No normalising is needed, as the cross product of two perpendicular unit vectors already has
    // length 1.
    D3DXVECTOR3 yaxis;
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0,
                      xaxis.y, yaxis.y, zaxis.y, 0,
                      xaxis.z, yaxis.z, zaxis.z, 0,
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf)
{
    if (w == 0.0f || h == 0.0f || zn == zf)
        return nullptr;
    // With zn = 1 and zf = 101, depth is 0.01 and the offset is -0.01, so z = 1 maps to 0 and z =
    // 101 to 1.
    const float depth = 1.0f / (zf - zn);
    *out = D3DXMATRIX(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, depth, 0, 0, 0, -zn * depth, 1);
    return out;
}

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v)
{
    const float length = std::sqrt(v->x * v->x + v->y * v->y);
    // The zero test avoids a division by zero. Otherwise (3, 4) has length 5 and becomes (0.6,
    // 0.8).
    if (length == 0.0f) {
        *out = D3DXVECTOR2(0, 0);
        return out;
    }
    const float k = 1.0f / length;
    *out = D3DXVECTOR2(v->x * k, v->y * k);
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    const float length = D3DXVec3Length(v);
    if (length == 0.0f) {
        *out = D3DXVECTOR3(0, 0, 0);
        return out;
    }
    const float k = 1.0f / length;
    *out = D3DXVECTOR3(v->x * k, v->y * k, v->z * k);
    return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v)
{
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

// Operand order sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping them gives
// (0, 0, -1).
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const float x = v->x, y = v->y, z = v->z;
    // The fourth column yields w. It is 1 for matrices built from rotation, scaling and
    // translation, so dividing changes a point only under a perspective matrix.
    const float w = x * m->_14 + y * m->_24 + z * m->_34 + m->_44;
    if (w == 0.0f)
        return nullptr;
    const float k = 1.0f / w;
    *out = D3DXVECTOR3((x * m->_11 + y * m->_21 + z * m->_31 + m->_41) * k,
                       (x * m->_12 + y * m->_22 + z * m->_32 + m->_42) * k,
                       (x * m->_13 + y * m->_23 + z * m->_33 + m->_43) * k);
    return out;
}

// The result is not renormalised: under a scaling by 2 a unit direction comes out with length 2.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR3(x * m->_11 + y * m->_21 + z * m->_31, x * m->_12 + y * m->_22 + z * m->_32,
                       x * m->_13 + y * m->_23 + z * m->_33);
    return out;
}

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    if (!viewport)
        return nullptr;
    const D3DXMATRIX transform = combined_transform(projection, view, world);
    D3DXVECTOR3 clip;
    if (!D3DXVec3TransformCoord(&clip, v, &transform))
        return nullptr;
    // Clip x from -1 to 1 spans the viewport width, and y is flipped because pixel rows count
    // downwards. In an 800 x 600 viewport at 0, 0, clip (0.5, 0.5) lands at 1.5 * 400 = 600 and
    // 0.5 * 300 = 150. Points outside the clip range are not rejected.
    const float half_width = static_cast<float>(viewport->Width) * 0.5f;
    const float half_height = static_cast<float>(viewport->Height) * 0.5f;
    *out = D3DXVECTOR3(static_cast<float>(viewport->X) + (1.0f + clip.x) * half_width,
                       static_cast<float>(viewport->Y) + (1.0f - clip.y) * half_height,
                       viewport->MinZ + clip.z * (viewport->MaxZ - viewport->MinZ));
    return out;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    // Each of these values is a divisor below: width, height and the depth range.
    if (!viewport || viewport->Width == 0 || viewport->Height == 0 || viewport->MinZ == viewport->MaxZ)
        return nullptr;
    D3DXMATRIX transform = combined_transform(projection, view, world);
    if (!D3DXMatrixInverse(&transform, nullptr, &transform))
        return nullptr;
    // Reverses the mapping in D3DXVec3Project: pixel x = 600 in a viewport 800 wide at 0 gives 2 *
    // 600 / 800 - 1 = 0.5.
    const D3DXVECTOR3 clip(2.0f * (v->x - static_cast<float>(viewport->X)) / static_cast<float>(viewport->Width) - 1.0f,
                           1.0f - 2.0f * (v->y - static_cast<float>(viewport->Y)) / static_cast<float>(viewport->Height),
                           (v->z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ));
    return D3DXVec3TransformCoord(out, &clip, &transform);
}
