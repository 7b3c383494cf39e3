/*
 * Checks the D3DX vector and matrix functions against known results, against each other on random
 * input, and on input they must refuse. Vectors are rows, so the left factor of a product acts
 * first. The tests expect a function that writes through an out pointer to return that pointer, or
 * null when it refuses, in which case the result must stay as it was; outputs are prefilled to
 * show this. Small helpers return matrices by value for use in tables and expressions. Results of
 * identical arithmetic are compared exactly, rounded ones within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/d3dx_math.h"

namespace {

constexpr float pi = D3DX_PI;

::testing::AssertionResult matrices_near(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance)
{
    // The test is a negated "within tolerance" rather than "greater than", so a NaN element, for
    // which either comparison is false, counts as a mismatch.
    for (UINT r = 0; r < 4; ++r)
        for (UINT c = 0; c < 4; ++c)
            if (!(std::fabs(actual(r, c) - expected(r, c)) <= tolerance))
                return ::testing::AssertionFailure()
                       << "element (" << r << ", " << c << ") is " << actual(r, c) << ", expected " << expected(r, c);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult vectors_near(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance)
{
    // All three comparisons must hold for success, so a NaN component fails here as well.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << "), expected ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

D3DXMATRIX identity()
{
    D3DXMATRIX m;
    // The function returns the address of m, and dereferencing it in the return copies the matrix
    // before m goes out of scope.
    return *D3DXMatrixIdentity(&m);
}

D3DXMATRIX scaling(float x, float y, float z)
{
    D3DXMATRIX m;
    return *D3DXMatrixScaling(&m, x, y, z);
}

D3DXMATRIX translation(float x, float y, float z)
{
    D3DXMATRIX m;
    return *D3DXMatrixTranslation(&m, x, y, z);
}

// Takes the function for one axis as a parameter, so that a table row can name the axis.
D3DXMATRIX rotation(D3DXMATRIX* (*make)(D3DXMATRIX*, float), float angle)
{
    D3DXMATRIX m;
    return *make(&m, angle);
}

D3DXMATRIX yaw_pitch_roll(float yaw, float pitch, float roll)
{
    D3DXMATRIX m;
    return *D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll);
}

D3DXMATRIX sentinel_matrix()
{
    D3DXMATRIX m;
    // Gives each element the same large finite value, about 1.5e16, so memcmp can tell whether
    // anything was written.
    std::memset(&m, 0x5A, sizeof(m));
    return m;
}

// A rotation, a scaling of 0.5 to 2 per axis, a translation and a little
// shear: far from singular.
D3DXMATRIX random_well_conditioned(std::mt19937& random)
{
    std::uniform_real_distribution<float> angle(-pi, pi), scale(0.5f, 2.0f), shift(-10.0f, 10.0f),
        shear(-0.2f, 0.2f);
    // These locals hide the helper functions of the same names inside this function.
    D3DXMATRIX rotation, scaling, translation;
    // C++ leaves the order of evaluating the three arguments open, so one seed may give other
    // matrices under another compiler. Tests should rely on the properties of the result, not on
    // particular values.
    D3DXMatrixRotationYawPitchRoll(&rotation, angle(random), angle(random), angle(random));
    D3DXMatrixScaling(&scaling, scale(random), scale(random), scale(random));
    D3DXMatrixTranslation(&translation, shift(random), shift(random), shift(random));
    D3DXMATRIX m = scaling * rotation * translation;
    m._12 += shear(random);
    m._31 += shear(random);
    // An entry in the fourth column makes w depend on x, so the inverse cannot get by with
    // treating the matrix as affine. The factor keeps it within 0.02.
    m._14 += shear(random) * 0.1f;
    return m;
}

TEST(d3dx_math, types_keep_the_direct3d_layout)
{
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const float* floats = reinterpret_cast<const float*>(&m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(floats[i], static_cast<float>(i + 1));
    // Indices are zero-based and row first: row 1, column 2 is element 1 x 4 + 2 = 6, which holds
    // 7. The member names count from one, so _41 is (3, 0).
    EXPECT_EQ(m(1, 2), 7.0f);
    EXPECT_EQ(m(3, 0), m._41);
    const D3DXVECTOR3 v(1, 2, 3);
    // Binding without a cast requires D3DXVECTOR3 to convert to the plain Direct3D type.
    const D3DVECTOR& base = v;
    EXPECT_EQ(base.z, 3.0f);
}

TEST(d3dx_math, transforms_take_points_where_documented)
{
    const struct {
        const char* name;
        D3DXMATRIX matrix;
        D3DXVECTOR3 point;
        // The point is taken with w = 1 and the result divided by its w. With w from z, (2, 4, 4)
        // gets w = 4 and becomes (0.5, 1, 1).
        D3DXVECTOR3 coord;
        // A direction is taken with w = 0, so the translation has no effect, and there is no
        // division: in the "w_of_two" case it comes out unchanged.
        D3DXVECTOR3 normal;
    } cases[] = {
        {"identity", identity(), {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {"scaling", scaling(2, 3, 4), {1, 1, -1}, {2, 3, -4}, {2, 3, -4}},
        {"translation", translation(1, 2, 3), {1, 1, 1}, {2, 3, 4}, {1, 1, 1}},
        {"rotation_x_quarter", rotation(D3DXMatrixRotationX, pi / 2), {0, 1, 0}, {0, 0, 1}, {0, 0, 1}},
        {"rotation_y_quarter", rotation(D3DXMatrixRotationY, pi / 2), {0, 0, 1}, {1, 0, 0}, {1, 0, 0}},
        {"rotation_y_quarter_of_x", rotation(D3DXMatrixRotationY, pi / 2), {1, 0, 0}, {0, 0, -1}, {0, 0, -1}},
        {"rotation_z_quarter", rotation(D3DXMatrixRotationZ, pi / 2), {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {"rotation_z_sixth", rotation(D3DXMatrixRotationZ, pi / 3), {1, 0, 0}, {0.5f, std::sqrt(3.0f) / 2, 0},
         {0.5f, std::sqrt(3.0f) / 2, 0}},
        {"w_of_two", D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2), {2, 4, 6}, {1, 2, 3}, {2, 4, 6}},
        {"perspective_w_from_z", D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0), {2, 4, 4}, {0.5f, 1, 1},
         {2, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXVECTOR3 out;
        ASSERT_EQ(D3DXVec3TransformCoord(&out, &c.point, &c.matrix), &out);
        EXPECT_TRUE(vectors_near(out, c.coord, 1e-6f));
        ASSERT_EQ(D3DXVec3TransformNormal(&out, &c.point, &c.matrix), &out);
        EXPECT_TRUE(vectors_near(out, c.normal, 1e-6f));
        // Input and output are the same object, so the function must not read a component after
        // overwriting it.
        D3DXVECTOR3 aliased = c.point;
        D3DXVec3TransformCoord(&aliased, &aliased, &c.matrix);
        EXPECT_TRUE(vectors_near(aliased, c.coord, 1e-6f));
    }
}

TEST(d3dx_math, transform_coord_refuses_a_point_with_w_of_zero)
{
    // The fourth column is (0, 0, 1, 0), so w equals z, and a point with z = 0 has nothing to
    // divide by.
    const D3DXMATRIX perspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    const D3DXVECTOR3 on_eye_plane(1, 2, 0);
    D3DXVECTOR3 out(7, 8, 9);
    EXPECT_EQ(D3DXVec3TransformCoord(&out, &on_eye_plane, &perspective), nullptr);
    EXPECT_EQ(out, D3DXVECTOR3(7, 8, 9));
}

TEST(d3dx_math, rotation_about_a_unit_axis_is_the_axis_rotation)
{
    using rotation = D3DXMATRIX* (*)(D3DXMATRIX*, float);
    const struct {
        const char* name;
        D3DXVECTOR3 axis;
        // An axis pointing the other way reverses the turn: rotating about -y by an angle is
        // rotating about y by its negative.
        float sign;
        rotation expected;
    } axes[] = {
        {"x", {1, 0, 0}, 1, D3DXMatrixRotationX},  {"y", {0, 1, 0}, 1, D3DXMatrixRotationY},
        {"z", {0, 0, 1}, 1, D3DXMatrixRotationZ},  {"long_x", {3, 0, 0}, 1, D3DXMatrixRotationX},
        {"long_z", {0, 0, 0.25f}, 1, D3DXMatrixRotationZ}, {"minus_y", {0, -2, 0}, -1, D3DXMatrixRotationY},
    };
    // Includes zero, a negative angle, and the quarter and half turns, where the sine or cosine
    // should vanish but is only nearly zero in float.
    const float angles[] = {0.0f, 0.3f, -1.2f, pi / 2, pi, 2.5f};
    for (const auto& a : axes) {
        for (float angle : angles) {
            SCOPED_TRACE(::testing::Message() << a.name << " by " << angle);
            D3DXMATRIX actual, expected;
            ASSERT_EQ(D3DXMatrixRotationAxis(&actual, &a.axis, angle), &actual);
            // The axes of length 3, 0.25 and 2 must match the plain rotations too, so the length
            // of the axis may not influence the result.
            a.expected(&expected, a.sign * angle);
            EXPECT_TRUE(matrices_near(actual, expected, 1e-6f));
        }
    }
}

TEST(d3dx_math, rotation_about_a_skew_axis_keeps_the_axis_and_turns_the_rest)
{
    // Its length is the square root of 3, so it has to be normalised inside the function.
    const D3DXVECTOR3 axis(1, 1, 1);
    D3DXMATRIX m;
    D3DXMatrixRotationAxis(&m, &axis, 2 * pi / 3);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &axis, &m);
    EXPECT_TRUE(vectors_near(out, axis, 1e-5f));
    // A third of a turn about the diagonal cycles the unit axes; which way
    // round tells the handedness.
    const D3DXVECTOR3 x(1, 0, 0);
    D3DXVec3TransformNormal(&out, &x, &m);
    EXPECT_TRUE(vectors_near(out, D3DXVECTOR3(0, 1, 0), 1e-5f));
}

TEST(d3dx_math, rotation_about_a_zero_axis_is_the_identity)
{
    const D3DXVECTOR3 zero(0, 0, 0);
    D3DXMATRIX m = sentinel_matrix();
    // A zero axis has no direction to normalise; the call still succeeds, and the result is the
    // exact identity.
    ASSERT_EQ(D3DXMatrixRotationAxis(&m, &zero, 1.0f), &m);
    EXPECT_EQ(m, identity());
}

TEST(d3dx_math, yaw_pitch_roll_is_roll_then_pitch_then_yaw)
{
    const struct {
        float yaw, pitch, roll;
    } cases[] = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {0.3f, -1.1f, 2.0f}, {-2.5f, 1.5f, -0.7f},
                 {pi, pi / 2, -pi / 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.yaw << " " << c.pitch << " " << c.roll);
        D3DXMATRIX actual, rz, rx, ry;
        ASSERT_EQ(D3DXMatrixRotationYawPitchRoll(&actual, c.yaw, c.pitch, c.roll), &actual);
        D3DXMatrixRotationZ(&rz, c.roll);
        D3DXMatrixRotationX(&rx, c.pitch);
        D3DXMatrixRotationY(&ry, c.yaw);
        // The leftmost factor acts first on a row vector, so this product is roll, then pitch,
        // then yaw.
        EXPECT_TRUE(matrices_near(actual, rz * rx * ry, 1e-6f));
    }
}

TEST(d3dx_math, multiply_orders_and_aliases)
{
    D3DXMATRIX t, s;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 3, 4);
    // Row vectors: translate first, then scale.
    D3DXMATRIX ts;
    ASSERT_EQ(D3DXMatrixMultiply(&ts, &t, &s), &ts);
    // The origin moves to (1, 2, 3) and is then scaled to (2, 6, 12); in the other order it would
    // end at (1, 2, 3).
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &origin, &ts);
    EXPECT_EQ(out, D3DXVECTOR3(2, 6, 12));

    std::mt19937 random(7);
    const D3DXMATRIX a = random_well_conditioned(random), b = random_well_conditioned(random);
    D3DXMATRIX expected;
    D3DXMatrixMultiply(&expected, &a, &b);
    // Compared exactly: the operators and the aliased calls below must do the same arithmetic as
    // the plain call.
    EXPECT_EQ(a * b, expected);
    // The output is in turn the left operand, the right operand and both, so a product written
    // element by element into it would read values already replaced.
    D3DXMATRIX left = a, right = b, both = a;
    D3DXMatrixMultiply(&left, &left, &b);
    D3DXMatrixMultiply(&right, &a, &right);
    EXPECT_EQ(left, expected);
    EXPECT_EQ(right, expected);
    D3DXMATRIX square;
    D3DXMatrixMultiply(&square, &a, &a);
    D3DXMatrixMultiply(&both, &both, &both);
    EXPECT_EQ(both, square);
    D3DXMATRIX compound = a;
    compound *= b;
    EXPECT_EQ(compound, expected);

    D3DXMATRIX transposed, product_transposed;
    D3DXMatrixTranspose(&transposed, &expected);
    ASSERT_EQ(D3DXMatrixMultiplyTranspose(&product_transposed, &a, &b), &product_transposed);
    EXPECT_EQ(product_transposed, transposed);
    D3DXMATRIX aliased = a;
    D3DXMatrixMultiplyTranspose(&aliased, &aliased, &b);
    EXPECT_EQ(aliased, transposed);
    // Checks the transpose by its definition, since the comparisons above depend on it.
    for (UINT r = 0; r < 4; ++r)
        for (UINT c = 0; c < 4; ++c)
            EXPECT_EQ(transposed(r, c), expected(c, r));
    // Transposing in place a second time must bring the original product back.
    D3DXMatrixTranspose(&aliased, &aliased);
    EXPECT_EQ(aliased, expected);
}

TEST(d3dx_math, inverse_undoes_well_conditioned_matrices)
{
    // A fixed seed keeps a failure repeatable with the same compiler and library.
    std::mt19937 random(2024);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const D3DXMATRIX m = random_well_conditioned(random);
        D3DXMATRIX inverse;
        float determinant = 0;
        ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &m), &inverse);
        EXPECT_NE(determinant, 0.0f);
        // Multiplied from both sides, as an inverse must work either way.
        EXPECT_TRUE(matrices_near(inverse * m, identity(), 1e-4f));
        EXPECT_TRUE(matrices_near(m * inverse, identity(), 1e-4f));
        // In place and without a determinant, which is optional. The result must equal the
        // separate one exactly.
        D3DXMATRIX in_place = m;
        ASSERT_EQ(D3DXMatrixInverse(&in_place, nullptr, &in_place), &in_place);
        EXPECT_EQ(in_place, inverse);
    }
}

TEST(d3dx_math, inverse_reports_the_determinant)
{
    D3DXMATRIX inverse;
    // The triangular matrix has the product of its diagonal, 2 x 3 x -1 x 5 = -30. The permutation
    // swaps two pairs of rows, and the two sign changes cancel to 1, whereas the mirror keeps its
    // -1.
    const struct {
        const char* name;
        D3DXMATRIX matrix;
        float determinant;
    } cases[] = {
        {"identity", identity(), 1},
        {"scaling", scaling(2, 3, 4), 24},
        {"mirror", scaling(-1, 1, 1), -1},
        {"translation", translation(5, -6, 7), 1},
        {"rotation", yaw_pitch_roll(0.4f, 1.3f, -2.2f), 1},
        {"permutation", D3DXMATRIX(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0), 1},
        {"triangular", D3DXMATRIX(2, 7, -3, 5, 0, 3, 9, 1, 0, 0, -1, 4, 0, 0, 0, 5), -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float determinant = 0;
        ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &c.matrix), nullptr);
        EXPECT_NEAR(determinant, c.determinant, 1e-5f);
        EXPECT_TRUE(matrices_near(inverse * c.matrix, identity(), 1e-5f));
    }
}

TEST(d3dx_math, inverse_of_a_singular_or_unrepresentable_matrix_fails)
{
    const float nan = std::nanf("");
    // The ways an inverse can fail to exist: in "dependent_columns" the third column is the sum of
    // the first two (1 + 2 = 3, 4 + 5 = 9), and "projection_onto_a_plane" has a row of zeros.
    // 1e-39 is a representable float, but its reciprocal 1e39 exceeds the largest float of about
    // 3.4e38, so that matrix is refused although it is not singular.
    const struct {
        const char* name;
        D3DXMATRIX matrix;
    } cases[] = {
        {"zero", D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
        {"flattened", scaling(1, 0, 1)},
        {"equal_rows", D3DXMATRIX(1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 0, 0, 0, 1)},
        {"dependent_columns", D3DXMATRIX(1, 2, 3, 0, 4, 5, 9, 0, 7, 8, 15, 0, 1, 1, 2, 1)},
        {"projection_onto_a_plane", D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1)},
        {"inverse_overflows", scaling(1e-39f, 1, 1)},
        {"not_a_number", D3DXMATRIX(nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX out = sentinel_matrix();
        const D3DXMATRIX before = out;
        EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &c.matrix), nullptr);
        // Compared as bytes, so that the check does not depend on float comparison.
        EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0);
    }
    float determinant = 5;
    D3DXMATRIX out;
    // cases[2] is the matrix with two equal rows. Unlike the matrix, the determinant is written on
    // this failure: it starts at 5 and must become 0.
    EXPECT_EQ(D3DXMatrixInverse(&out, &determinant, &cases[2].matrix), nullptr);
    EXPECT_EQ(determinant, 0.0f);
}

TEST(d3dx_math, look_at_puts_the_eye_at_the_origin_looking_down_z)
{
    const struct {
        const char* name;
        D3DXVECTOR3 eye, at, up;
    } cases[] = {
        {"down_z", {0, 0, -5}, {0, 0, 0}, {0, 1, 0}},
        {"along_x", {0, 0, 0}, {10, 0, 0}, {0, 1, 0}},
        {"from_above_tilted", {3, 8, -2}, {-1, 0, 4}, {0, 1, 0}},
        {"long_up", {1, 2, 3}, {4, 6, 3}, {0, 0, 7}},
        {"slanted_up", {-4, 1, 9}, {2, -3, 0}, {0.3f, 1, 0.2f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX view;
        ASSERT_EQ(D3DXMatrixLookAtLH(&view, &c.eye, &c.at, &c.up), &view);
        const D3DXVECTOR3 to_at = c.at - c.eye;
        // The view neither scales nor mirrors, so the target has to land on the positive z axis at
        // its original distance from the eye.
        const float distance = D3DXVec3Length(&to_at);
        D3DXVECTOR3 out;
        D3DXVec3TransformCoord(&out, &c.eye, &view);
        EXPECT_TRUE(vectors_near(out, D3DXVECTOR3(0, 0, 0), 1e-5f));
        D3DXVec3TransformCoord(&out, &c.at, &view);
        EXPECT_TRUE(vectors_near(out, D3DXVECTOR3(0, 0, distance), 1e-4f));
        // Up stays in the upper half of the view's y-z plane.
        const D3DXVECTOR3 above = c.eye + c.up;
        // The view's x axis is perpendicular to up, so x must vanish for any up vector. y is only
        // required to be positive, because up may lean along the line of sight, as in the tilted
        // and slanted cases.
        D3DXVec3TransformCoord(&out, &above, &view);
        EXPECT_NEAR(out.x, 0.0f, 1e-5f);
        EXPECT_GT(out.y, 0.0f);
        // A rigid motion that keeps the handedness.
        float determinant = 0;
        D3DXMATRIX inverse;
        ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &view), nullptr);
        EXPECT_NEAR(determinant, 1.0f, 1e-5f);
    }
}

TEST(d3dx_math, look_at_with_degenerate_directions_stays_finite)
{
    const D3DXVECTOR3 eye(1, 2, 3), up(0, 1, 0), above(1, 9, 3);
    D3DXMATRIX view;
    // Each case leaves a direction undefined: no line of sight, a line of sight from (1, 2, 3) to
    // (1, 9, 3) parallel to up, and an up of zero length. A plain normalisation would divide by
    // zero there.
    const struct {
        const char* name;
        D3DXVECTOR3 at, up;
    } cases[] = {{"at_the_eye", eye, up}, {"up_along_the_view", above, up}, {"no_up", {4, 5, 6}, {0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(D3DXMatrixLookAtLH(&view, &eye, &c.at, &c.up), &view);
        for (UINT r = 0; r < 4; ++r)
            for (UINT col = 0; col < 4; ++col)
                EXPECT_TRUE(std::isfinite(view(r, col)));
    }
}

TEST(d3dx_math, ortho_maps_the_view_volume_to_clip_space)
{
    // The near plane may lie behind the eye, as at -5, and may be farther away than the far plane,
    // as with 20 and 2; the near one still maps to depth 0.
    const struct {
        float w, h, zn, zf;
    } cases[] = {{2, 2, 0, 1}, {640, 480, 1, 1000}, {10, 4, -5, 5}, {3, 7, 20, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " " << c.zn << ".." << c.zf);
        D3DXMATRIX ortho;
        ASSERT_EQ(D3DXMatrixOrthoLH(&ortho, c.w, c.h, c.zn, c.zf), &ortho);
        // The bits of corner choose right, top and far. Corner 5 of the 640 x 480 volume is (320,
        // -240, 1000) and must map to (1, -1, 1).
        for (int corner = 0; corner < 8; ++corner) {
            const float sx = (corner & 1) ? 1.0f : -1.0f, sy = (corner & 2) ? 1.0f : -1.0f;
            const bool far_plane = corner & 4;
            const D3DXVECTOR3 point(sx * c.w / 2, sy * c.h / 2, far_plane ? c.zf : c.zn);
            D3DXVECTOR3 out;
            D3DXVec3TransformCoord(&out, &point, &ortho);
            EXPECT_TRUE(vectors_near(out, D3DXVECTOR3(sx, sy, far_plane ? 1.0f : 0.0f), 1e-5f)) << corner;
        }
        // Depth is linear without perspective, so halfway between the planes is 0.5.
        const D3DXVECTOR3 middle(0, 0, (c.zn + c.zf) / 2);
        D3DXVECTOR3 out;
        D3DXVec3TransformCoord(&out, &middle, &ortho);
        EXPECT_TRUE(vectors_near(out, D3DXVECTOR3(0, 0, 0.5f), 1e-5f));
    }
}

TEST(d3dx_math, ortho_refuses_an_empty_volume)
{
    // Each case makes one divisor zero: the width, the height or the difference between far and
    // near.
    const struct {
        float w, h, zn, zf;
    } cases[] = {{0, 2, 0, 1}, {2, 0, 0, 1}, {2, 2, 3, 3}};
    for (const auto& c : cases) {
        D3DXMATRIX out = sentinel_matrix();
        const D3DXMATRIX before = out;
        EXPECT_EQ(D3DXMatrixOrthoLH(&out, c.w, c.h, c.zn, c.zf), nullptr);
        EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0);
    }
}

TEST(d3dx_math, vector_lengths_products_and_normals)
{
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1), v(3, -4, 12);
    D3DXVECTOR3 out;
    // The cross product follows the cycle x, y, z; exchanging the operands changes the sign.
    ASSERT_EQ(D3DXVec3Cross(&out, &x, &y), &out);
    EXPECT_EQ(out, z);
    D3DXVec3Cross(&out, &y, &x);
    EXPECT_EQ(out, -z);
    // With the output as first operand, (3, -4, 12) x (1, 0, 0) must still give (0, 12, 4).
    D3DXVECTOR3 aliased = v;
    D3DXVec3Cross(&aliased, &aliased, &x);
    EXPECT_EQ(aliased, D3DXVECTOR3(0, 12, 4));
    EXPECT_EQ(D3DXVec3Length(&v), 13.0f);
    const D3DXVECTOR3 w(2, 1, -1);
    EXPECT_EQ(D3DXVec3Dot(&v, &w), -10.0f);

    // The very small and very large vectors have squares of 1e-30 and 1e36, which still fit in a
    // float.
    const D3DXVECTOR3 vectors[] = {{3, -4, 12}, {1e-15f, 0, 0}, {0, 1e18f, 0}, {-1, -1, -1}};
    for (const D3DXVECTOR3& in : vectors) {
        SCOPED_TRACE(::testing::Message() << in.x << " " << in.y << " " << in.z);
        ASSERT_EQ(D3DXVec3Normalize(&out, &in), &out);
        EXPECT_NEAR(D3DXVec3Length(&out), 1.0f, 1e-6f);
        D3DXVECTOR3 cross;
        // Parallel vectors have a zero cross product. Dividing it by the input's length makes one
        // tolerance fit all sizes, and the positive dot product below rules out the opposite
        // direction.
        D3DXVec3Cross(&cross, &out, &in);
        EXPECT_TRUE(vectors_near(cross * (1.0f / D3DXVec3Length(&in)), D3DXVECTOR3(0, 0, 0), 1e-6f));
        EXPECT_GT(D3DXVec3Dot(&out, &in), 0.0f);
    }

    const D3DXVECTOR2 flat(-6, 8);
    D3DXVECTOR2 out2;
    ASSERT_EQ(D3DXVec2Normalize(&out2, &flat), &out2);
    EXPECT_NEAR(out2.x, -0.6f, 1e-6f);
    EXPECT_NEAR(out2.y, 0.8f, 1e-6f);
}

TEST(d3dx_math, normalising_zero_gives_zero)
{
    const D3DXVECTOR3 zero3(0, 0, 0);
    D3DXVECTOR3 out3(1, 2, 3);
    // The output starts non-zero, so the zeros must have been written, and no division by the zero
    // length may turn them into NaN.
    ASSERT_EQ(D3DXVec3Normalize(&out3, &zero3), &out3);
    EXPECT_EQ(out3, zero3);
    const D3DXVECTOR2 zero2(0, 0);
    D3DXVECTOR2 out2(1, 2);
    ASSERT_EQ(D3DXVec2Normalize(&out2, &zero2), &out2);
    EXPECT_EQ(out2, zero2);
}

// A left-handed perspective matrix that gives w the value of z, so depth runs from 0 at zn to 1 at
// zf. fov_y is in radians; zn and zf must differ, and aspect must not be 0.
D3DXMATRIX perspective_lh(float fov_y, float aspect, float zn, float zf)
{
    const float y_scale = 1.0f / std::tan(fov_y / 2), x_scale = y_scale / aspect;
    return D3DXMATRIX(x_scale, 0, 0, 0, 0, y_scale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
}

TEST(d3dx_math, project_maps_clip_space_onto_the_viewport)
{
    const D3DVIEWPORT9 viewport = {100, 50, 640, 480, 0.25f, 0.75f};
    // y points up in clip space and down on the screen, so (-1, 1) is the top left corner. The
    // opposite corner is at 100 + 640 and 50 + 480, and depth 0 to 1 is stretched over 0.25 to
    // 0.75.
    const struct {
        D3DXVECTOR3 clip, screen;
    } cases[] = {
        {{-1, 1, 0}, {100, 50, 0.25f}},
        {{1, -1, 1}, {740, 530, 0.75f}},
        {{0, 0, 0.5f}, {420, 290, 0.5f}},
    };
    for (const auto& c : cases) {
        D3DXVECTOR3 out;
        ASSERT_EQ(D3DXVec3Project(&out, &c.clip, &viewport, nullptr, nullptr, nullptr), &out);
        EXPECT_TRUE(vectors_near(out, c.screen, 1e-4f));
        ASSERT_EQ(D3DXVec3Unproject(&out, &c.screen, &viewport, nullptr, nullptr, nullptr), &out);
        EXPECT_TRUE(vectors_near(out, c.clip, 1e-6f));
    }
    // World, then view, then projection: any other order lands elsewhere.
    const D3DXMATRIX world = translation(1, 0, 0), view = scaling(0.5f, 0.5f, 0.5f),
                     projection = translation(0, 0.25f, 0.5f);
    // World takes the point to (2, 0, 0), view to (1, 0, 0) and projection to (1, 0.25, 0.5). On
    // the screen that is x = 100 + 2 x 320, y = 50 + 0.75 x 240 and z = 0.25 + 0.5 x 0.5.
    const D3DXVECTOR3 point(1, 0, 0), screen(740, 230, 0.5f);
    D3DXVECTOR3 out;
    // The parameters come in the reverse of the order in which they act: projection, view, world.
    ASSERT_EQ(D3DXVec3Project(&out, &point, &viewport, &projection, &view, &world), &out);
    EXPECT_TRUE(vectors_near(out, screen, 1e-4f));
    ASSERT_EQ(D3DXVec3Unproject(&out, &screen, &viewport, &projection, &view, &world), &out);
    EXPECT_TRUE(vectors_near(out, point, 1e-6f));
}

TEST(d3dx_math, unproject_inverts_project)
{
    const D3DVIEWPORT9 viewport = {16, 8, 800, 600, 0, 1};
    const D3DXMATRIX projection = perspective_lh(pi / 3, 800.0f / 600.0f, 1, 500);
    const D3DXVECTOR3 eye(10, 20, -30), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view, world;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixRotationYawPitchRoll(&world, 0.3f, 0.2f, 0.1f);
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, 1, -2, 3);
    // Multiplied on the right, so the object is rotated about its own origin first and moved
    // afterwards.
    world *= translation;

    std::mt19937 random(99);
    // Points are at most about 26 from the origin and the world matrix moves them by less than 4,
    // while the eye is about 37 away. They stay in front of the near plane, so w does not come
    // close to 0.
    std::uniform_real_distribution<float> coordinate(-15.0f, 15.0f);
    for (int i = 0; i < 200; ++i) {
        const D3DXVECTOR3 point(coordinate(random), coordinate(random), coordinate(random));
        SCOPED_TRACE(::testing::Message() << point.x << " " << point.y << " " << point.z);
        D3DXVECTOR3 screen, back;
        ASSERT_EQ(D3DXVec3Project(&screen, &point, &viewport, &projection, &view, &world), &screen);
        ASSERT_EQ(D3DXVec3Unproject(&back, &screen, &viewport, &projection, &view, &world), &back);
        // Looser than elsewhere: the far plane at 500 squeezes most depths close to 1, and undoing
        // that magnifies rounding errors.
        EXPECT_TRUE(vectors_near(back, point, 2e-2f));
    }
    // Absent matrices are the identity, whichever are left out.
    const D3DXVECTOR3 point(0.2f, -0.4f, 0.6f);
    D3DXVECTOR3 with_world, world_only;
    const D3DXMATRIX identity_matrix = identity();
    D3DXVec3Project(&with_world, &point, &viewport, &identity_matrix, &identity_matrix, &world);
    D3DXVec3Project(&world_only, &point, &viewport, nullptr, nullptr, &world);
    // Exact, as multiplying by the identity changes no value.
    EXPECT_EQ(with_world, world_only);
    D3DXVECTOR3 back;
    ASSERT_NE(D3DXVec3Unproject(&back, &world_only, &viewport, nullptr, nullptr, &world), nullptr);
    EXPECT_TRUE(vectors_near(back, point, 1e-5f));
}

TEST(d3dx_math, unproject_refuses_what_cannot_be_undone)
{
    const D3DVIEWPORT9 good = {0, 0, 640, 480, 0, 1};
    const D3DVIEWPORT9 no_width = {0, 0, 0, 480, 0, 1};
    const D3DVIEWPORT9 no_height = {0, 0, 640, 0, 0, 1};
    const D3DVIEWPORT9 no_depth = {0, 0, 640, 480, 0.5f, 0.5f};
    D3DXMATRIX flat;
    // Scaling z by 0 loses the depth, so this projection has no inverse.
    D3DXMatrixScaling(&flat, 1, 1, 0);
    // Undoing the viewport divides by its width, its height and its depth range; each of the three
    // viewports has one of them at zero.
    const struct {
        const char* name;
        const D3DVIEWPORT9* viewport;
        const D3DXMATRIX* projection;
    } cases[] = {
        {"no_viewport", nullptr, nullptr},     {"no_width", &no_width, nullptr},
        {"no_height", &no_height, nullptr},    {"no_depth_range", &no_depth, nullptr},
        {"singular_projection", &good, &flat},
    };
    const D3DXVECTOR3 screen(320, 240, 0.5f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXVECTOR3 out(7, 8, 9);
        EXPECT_EQ(D3DXVec3Unproject(&out, &screen, c.viewport, c.projection, nullptr, nullptr), nullptr);
        EXPECT_EQ(out, D3DXVECTOR3(7, 8, 9));
    }
    D3DXVECTOR3 out(7, 8, 9);
    EXPECT_EQ(D3DXVec3Project(&out, &screen, nullptr, nullptr, nullptr, nullptr), nullptr);
    const D3DXMATRIX perspective = perspective_lh(pi / 2, 1, 1, 10);
    // The projection gives w the value of z, which is 0 here, so the point has no place on the
    // screen.
    const D3DXVECTOR3 beside_the_eye(1, 1, 0);
    EXPECT_EQ(D3DXVec3Project(&out, &beside_the_eye, &good, &perspective, nullptr, nullptr), nullptr);
    // Covers both refused projections, as they share one output.
    EXPECT_EQ(out, D3DXVECTOR3(7, 8, 9));
}

}  // namespace
