// The stand-in's maths and declarations against the D3DX library that Wine
// ships, where one is there: the same random inputs through both. A check
// only; the module never loads that library.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/d3dx_fvf.h"
#include "platform/d3dx_math.h"
#include "platform/function_cast.h"

namespace {

// These types must match the library's exports exactly, WINAPI included: on 32-bit Windows a wrong
// calling convention or argument list would upset the stack.
typedef D3DXMATRIX*(WINAPI* matrix_product)(D3DXMATRIX*, const D3DXMATRIX*, const D3DXMATRIX*);
typedef D3DXMATRIX*(WINAPI* matrix_inverse)(D3DXMATRIX*, FLOAT*, const D3DXMATRIX*);
typedef D3DXMATRIX*(WINAPI* matrix_of_three)(D3DXMATRIX*, FLOAT, FLOAT, FLOAT);
typedef D3DXMATRIX*(WINAPI* matrix_of_one)(D3DXMATRIX*, FLOAT);
typedef D3DXMATRIX*(WINAPI* matrix_about_axis)(D3DXMATRIX*, const D3DXVECTOR3*, FLOAT);
typedef D3DXMATRIX*(WINAPI* matrix_look_at)(D3DXMATRIX*, const D3DXVECTOR3*, const D3DXVECTOR3*, const D3DXVECTOR3*);
typedef D3DXMATRIX*(WINAPI* matrix_ortho)(D3DXMATRIX*, FLOAT, FLOAT, FLOAT, FLOAT);
typedef D3DXVECTOR3*(WINAPI* vector_transform)(D3DXVECTOR3*, const D3DXVECTOR3*, const D3DXMATRIX*);
typedef D3DXVECTOR3*(WINAPI* vector_unproject)(D3DXVECTOR3*, const D3DXVECTOR3*, const D3DVIEWPORT9*,
                                               const D3DXMATRIX*, const D3DXMATRIX*, const D3DXMATRIX*);
typedef HRESULT(WINAPI* declarator)(DWORD, D3DVERTEXELEMENT9*);

class d3dx_reference : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = LoadLibraryA("d3dx9_43.dll");
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, which is
        // why it checks library for null.
        if (!library)
            GTEST_SKIP() << "no D3DX library to compare with";
    }
    void TearDown() override
    {
        if (library)
            FreeLibrary(library);
    }

    // GetProcAddress gives null for a name that the library lacks, so each test asserts its
    // pointers before the first call. They are valid only until TearDown frees the library.
    template <typename function>
    function find(const char* name)
    {
        return function_cast<function>(GetProcAddress(library, name));
    }

    D3DXMATRIX random_matrix()
    {
        D3DXMATRIX m;
        // Entries lie between -2 and 2, with 3 added on the diagonal. That makes a nearly singular
        // matrix rarer but not impossible, so inverses get a tolerance of their own.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m(r, c) = value(random) + (r == c ? 3.0f : 0.0f);
        return m;
    }

    static void expect_same(const D3DXMATRIX& ours, const D3DXMATRIX& theirs, const char* what, float scale = 1.0f)
    {
        // The tolerance is absolute near zero and relative for large values: at scale 1, an
        // expected 0 allows 0.0001 and an expected 9 allows 0.001.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(ours(r, c), theirs(r, c), 1e-4f * scale * (1.0f + std::fabs(theirs(r, c)))) << what;
    }

    // How much an inverse computed in float may differ between two correct
    // implementations: rounding errors grow with the condition number, and
    // x87 (i686) and SSE (x86-64) round differently. Well-conditioned inputs
    // keep the plain tolerance.
    static float inverse_tolerance_scale(const D3DXMATRIX& m)
    {
        // Gauss-Jordan elimination in double: the left half starts as m and the right half as the
        // identity. Once the left has become the identity, the right holds the inverse.
        double a[4][8];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 8; ++c)
                a[r][c] = c < 4 ? m(r, c) : (c - 4 == r ? 1.0 : 0.0);
        for (int column = 0; column < 4; ++column) {
            // Taking the largest entry left in the column as pivot keeps the divisor away from
            // zero and the rounding error small.
            int pivot = column;
            for (int r = column + 1; r < 4; ++r)
                if (std::fabs(a[r][column]) > std::fabs(a[pivot][column]))
                    pivot = r;
            for (int c = 0; c < 8; ++c)
                std::swap(a[column][c], a[pivot][c]);
            const double divisor = a[column][column];
            // A zero pivot after that search means the matrix is singular and has no condition
            // number, so a very wide tolerance is returned.
            if (divisor == 0.0)
                return 1e6f;
            for (int c = 0; c < 8; ++c)
                a[column][c] /= divisor;
            for (int r = 0; r < 4; ++r)
                if (r != column) {
                    // Copied first, because the loop overwrites a[r][column] at c == column and
                    // the later columns still need the old value; divisor is a copy for the same
                    // reason.
                    const double factor = a[r][column];
                    for (int c = 0; c < 8; ++c)
                        a[r][c] -= factor * a[column][c];
                }
        }
        // The norm used is the largest sum of absolute values along a row, taken for the matrix
        // and for its inverse; their product is the condition number.
        double norm = 0.0, inverse_norm = 0.0;
        for (int r = 0; r < 4; ++r) {
            double row = 0.0, inverse_row = 0.0;
            for (int c = 0; c < 4; ++c) {
                row += std::fabs(m(r, c));
                inverse_row += std::fabs(a[r][c + 4]);
            }
            norm = std::max(norm, row);
            inverse_norm = std::max(inverse_norm, inverse_row);
        }
        const double condition = norm * inverse_norm;
        // Conditions up to 100 give a scale of 1. A condition of 2,500 gives 25, which widens the
        // 0.0001 in expect_same to 0.0025.
        return static_cast<float>(std::max(1.0, condition / 100.0));
    }

    HMODULE library = nullptr;
    // The seed is fixed and every test gets a new fixture, so each starts the same sequence. An
    // added draw changes all inputs after it.
    std::mt19937 random{20261218};
    std::uniform_real_distribution<float> value{-2.0f, 2.0f};
};

TEST_F(d3dx_reference, matrices_agree_on_random_inputs)
{
    auto multiply = find<matrix_product>("D3DXMatrixMultiply");
    auto multiply_transpose = find<matrix_product>("D3DXMatrixMultiplyTranspose");
    auto inverse = find<matrix_inverse>("D3DXMatrixInverse");
    auto yaw_pitch_roll = find<matrix_of_three>("D3DXMatrixRotationYawPitchRoll");
    auto rotation_x = find<matrix_of_one>("D3DXMatrixRotationX");
    auto rotation_z = find<matrix_of_one>("D3DXMatrixRotationZ");
    auto about_axis = find<matrix_about_axis>("D3DXMatrixRotationAxis");
    auto look_at = find<matrix_look_at>("D3DXMatrixLookAtLH");
    auto ortho = find<matrix_ortho>("D3DXMatrixOrthoLH");
    ASSERT_TRUE(multiply && multiply_transpose && inverse && yaw_pitch_roll && rotation_x && rotation_z &&
                about_axis && look_at && ortho);
    for (int round = 0; round < 100; ++round) {
        const D3DXMATRIX a = random_matrix(), b = random_matrix();
        D3DXMATRIX ours, theirs;
        // Both functions return their output pointer, so the results can be compared directly.
        // ours and theirs are overwritten by each following pair of calls.
        expect_same(*D3DXMatrixMultiply(&ours, &a, &b), *multiply(&theirs, &a, &b), "multiply");
        expect_same(*D3DXMatrixMultiplyTranspose(&ours, &a, &b), *multiply_transpose(&theirs, &a, &b),
                    "multiply transpose");
        float our_determinant = 0, their_determinant = 0;
        ASSERT_NE(D3DXMatrixInverse(&ours, &our_determinant, &a), nullptr);
        ASSERT_NE(inverse(&theirs, &their_determinant, &a), nullptr);
        // Taken from the input matrix and not from either result, so neither implementation
        // influences how far they may differ. The determinant check uses it too.
        const float scale = inverse_tolerance_scale(a);
        expect_same(ours, theirs, "inverse", scale);
        EXPECT_NEAR(our_determinant, their_determinant, 1e-3f * scale * (1.0f + std::fabs(their_determinant)));

        const float yaw = value(random), pitch = value(random), roll = value(random);
        expect_same(*D3DXMatrixRotationYawPitchRoll(&ours, yaw, pitch, roll), *yaw_pitch_roll(&theirs, yaw, pitch, roll),
                    "yaw pitch roll");
        expect_same(*D3DXMatrixRotationX(&ours, yaw), *rotation_x(&theirs, yaw), "rotation x");
        expect_same(*D3DXMatrixRotationZ(&ours, roll), *rotation_z(&theirs, roll), "rotation z");
        // Adding 3 keeps z at 1 or more, so the axis has a length and can be normalised.
        const D3DXVECTOR3 axis(value(random), value(random), value(random) + 3.0f);
        expect_same(*D3DXMatrixRotationAxis(&ours, &axis, pitch), *about_axis(&theirs, &axis, pitch), "axis");
        // The eye is 10 in front of the target in z while x and y differ by at most 4, so the view
        // direction is never parallel to up, where no view matrix could be built.
        const D3DXVECTOR3 eye(value(random), value(random), 10.0f), at(value(random), value(random), 0.0f);
        const D3DXVECTOR3 up(0, 1, 0);
        expect_same(*D3DXMatrixLookAtLH(&ours, &eye, &at, &up), *look_at(&theirs, &eye, &at, &up), "look at");
        // Sizes run from 1 to 201 and never reach zero, as the projection divides by them.
        const float w = 1.0f + std::fabs(yaw) * 100, h = 1.0f + std::fabs(pitch) * 100;
        expect_same(*D3DXMatrixOrthoLH(&ours, w, h, 1.0f, 1000.0f), *ortho(&theirs, w, h, 1.0f, 1000.0f), "ortho");
    }
}

TEST_F(d3dx_reference, vectors_agree_on_random_inputs)
{
    auto transform = find<vector_transform>("D3DXVec3TransformCoord");
    auto unproject = find<vector_unproject>("D3DXVec3Unproject");
    ASSERT_TRUE(transform && unproject);
    const D3DVIEWPORT9 viewport = {10, 20, 640, 480, 0.0f, 1.0f};
    for (int round = 0; round < 100; ++round) {
        const D3DXMATRIX m = random_matrix(), view = random_matrix(), world = random_matrix();
        D3DXMATRIX projection;
        // A fixed orthographic projection, which can always be inverted; the random part of the
        // unprojection comes from view and world.
        D3DXMatrixOrthoLH(&projection, 200, 150, 1, 500);
        const D3DXVECTOR3 point(value(random) * 100, value(random) * 100, value(random));
        D3DXVECTOR3 ours, theirs;
        D3DXVec3TransformCoord(&ours, &point, &m);
        transform(&theirs, &point, &m);
        EXPECT_NEAR(ours.x, theirs.x, 1e-3f * (1 + std::fabs(theirs.x)));
        EXPECT_NEAR(ours.y, theirs.y, 1e-3f * (1 + std::fabs(theirs.y)));
        EXPECT_NEAR(ours.z, theirs.z, 1e-3f * (1 + std::fabs(theirs.z)));
        // x runs from -280 to 920 and y from -160 to 640, so points outside the viewport are
        // compared as well.
        const D3DXVECTOR3 pixel(value(random) * 300 + 320, value(random) * 200 + 240, 0.5f);
        D3DXVec3Unproject(&ours, &pixel, &viewport, &projection, &view, &world);
        unproject(&theirs, &pixel, &viewport, &projection, &view, &world);
        // Ten times looser than the transform above, because unprojecting inverts the product of
        // three matrices and gathers more rounding error.
        EXPECT_NEAR(ours.x, theirs.x, 1e-2f * (1 + std::fabs(theirs.x)));
        EXPECT_NEAR(ours.y, theirs.y, 1e-2f * (1 + std::fabs(theirs.y)));
        EXPECT_NEAR(ours.z, theirs.z, 1e-2f * (1 + std::fabs(theirs.z)));
    }
}

TEST_F(d3dx_reference, declarations_agree_for_the_formats_in_use)
{
    auto theirs_from_fvf = find<declarator>("D3DXDeclaratorFromFVF");
    ASSERT_TRUE(theirs_from_fvf);
    // The list covers plain and pre-transformed positions, blend weights with and without packed
    // indices, a three-component texture coordinate and two texture sets, since each shifts the
    // offsets of what follows.
    const DWORD formats[] = {
        D3DFVF_XYZ | D3DFVF_DIFFUSE,
        D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
        D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
        D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZB4 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0),
        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
    };
    for (DWORD fvf : formats) {
        D3DVERTEXELEMENT9 ours[MAX_FVF_DECL_SIZE] = {};
        D3DVERTEXELEMENT9 theirs[MAX_FVF_DECL_SIZE] = {};
        // Stops here on failure, so that two arrays still full of zeros are not compared and found
        // equal.
        ASSERT_EQ(D3DXDeclaratorFromFVF(fvf, ours), D3D_OK) << std::hex << fvf;
        ASSERT_EQ(theirs_from_fvf(fvf, theirs), D3D_OK) << std::hex << fvf;
        for (unsigned i = 0; i < MAX_FVF_DECL_SIZE; ++i) {
            EXPECT_EQ(ours[i].Stream, theirs[i].Stream) << std::hex << fvf << " element " << i;
            EXPECT_EQ(ours[i].Offset, theirs[i].Offset) << std::hex << fvf << " element " << i;
            EXPECT_EQ(ours[i].Type, theirs[i].Type) << std::hex << fvf << " element " << i;
            EXPECT_EQ(ours[i].Usage, theirs[i].Usage) << std::hex << fvf << " element " << i;
            EXPECT_EQ(ours[i].UsageIndex, theirs[i].UsageIndex) << std::hex << fvf << " element " << i;
            // Stream 0xFF marks the closing element. It is compared before the loop ends, so a
            // declaration of ours that is shorter or longer shows up as a Stream mismatch; entries
            // after it have no meaning.
            if (theirs[i].Stream == 0xFF)
                break;
        }
    }
}

}  // namespace
