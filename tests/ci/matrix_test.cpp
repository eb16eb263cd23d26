// Small vectors and matrices: the affine inversion, products, transforms and conversions.
#include <ci/math/matrix4x4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

using M = ci::math::matrix4x4<double>;
using V3 = ci::math::vec3<double>;

// The list must hold exactly 16 values, row by row: value k lands in row k / 4 and column k % 4.
M fromRows(std::initializer_list<double> values) {
    double a[16];
    int k = 0;
    for (double v : values) a[k++] = v;
    return M(a);
}

// Points are row vectors multiplied from the left, so the translation sits in the fourth row. The
// other elements rely on the default constructor giving the identity.
M translation(double x, double y, double z) {
    M m;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

// Element (3,3) keeps the 1 of the identity, so the matrix stays affine. A factor of 0 clears only
// the upper 3x3 block.
M uniformScale(double s) {
    M m;
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    return m;
}

// A tolerance of 0 demands equal values, though it does not tell 0.0 from -0.0.
void expectNear(const M& expected, const M& actual, double tolerance = 1e-12) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(expected[k], actual[k], tolerance) << "element " << k;
}

// Comparing bytes treats a NaN as equal to itself, which == would not. The check that a refused
// matrix stays unchanged needs this for its "not a number" case.
bool sameBits(const M& a, const M& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// Rotation by 90 degrees about z (x axis to y axis) followed by a translation by (1, 2, 3).
M rotationWithTranslation() {
    return fromRows({0, 1, 0, 0,
                     -1, 0, 0, 0,
                     0, 0, 1, 0,
                     1, 2, 3, 1});
}

TEST(Matrix4x4, PlainValueLayout) {
    static_assert(sizeof(M) == 16 * sizeof(double), "no members beyond the elements");
    static_assert(std::is_trivially_copyable<M>::value, "copied as raw bytes");
    static_assert(std::is_standard_layout<M>::value, "standard layout");
    // The conversion tests compare whole vectors with memcmp, which is meaningful only if there is
    // no padding between or after the elements.
    static_assert(sizeof(ci::math::vec4<float>) == 4 * sizeof(float), "no members beyond the elements");
    static_assert(sizeof(sml::mat<float, 3, 4>) == 12 * sizeof(float), "no members beyond the elements");
    M m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(r == c ? 1.0 : 0.0, m(r, c));
    m(2, 1) = 7;
    // Storage is row by row, so (2, 1) is element 2 * 4 + 1 = 9.
    EXPECT_EQ(7, m[9]);
}

TEST(Matrix4x4, ProductAppliesLeftOperandFirst) {
    const M local = rotationWithTranslation();
    const M parent = translation(10, 0, 0);
    const M both = local * parent;
    const V3 p(1, 0, 0);
    const V3 viaBoth = both.transformPoint(p);
    const V3 stepwise = parent.transformPoint(local.transformPoint(p));
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(stepwise[k], viaBoth[k]);
    // (1,0,0) rotates to (0,1,0), moves by (1,2,3) and then by (10,0,0).
    EXPECT_DOUBLE_EQ(11, viaBoth[0]);
    EXPECT_DOUBLE_EQ(3, viaBoth[1]);
    EXPECT_DOUBLE_EQ(3, viaBoth[2]);
    const V3 viaOperator = p * both;
    EXPECT_DOUBLE_EQ(11, viaOperator[0]);
}

TEST(Matrix4x4, DirectionIgnoresTranslationAndIsNotNormalised) {
    M m = rotationWithTranslation();
    // The image of the x axis now has length 2, and the result must keep that length. If the
    // translation (1, 2, 3) were applied by mistake, the result would be (1, 4, 3).
    m(0, 0) = 0;
    m(0, 1) = 2;  // x axis goes to (0, 2, 0)
    const V3 d = m.transformDirection(V3(1, 0, 0));
    EXPECT_DOUBLE_EQ(0, d[0]);
    EXPECT_DOUBLE_EQ(2, d[1]);
    EXPECT_DOUBLE_EQ(0, d[2]);
}

TEST(Matrix4x4, Transpose) {
    M m;
    // All 16 elements differ, so an element moved to the wrong place cannot go unnoticed.
    for (int k = 0; k < 16; ++k) m[k] = k;
    const M t = m.transposed();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m(r, c), t(c, r));
    m.transpose();
    EXPECT_TRUE(sameBits(t, m));
}

TEST(Matrix4x4, InvertsAffineMatrices) {
    M identity;
    ASSERT_TRUE(identity.invert());
    expectNear(M(), identity, 0);

    M t = translation(4, -5, 6.5);
    ASSERT_TRUE(t.invert());
    expectNear(translation(-4, 5, -6.5), t);

    const M start = rotationWithTranslation();
    M inverse = start;
    ASSERT_TRUE(inverse.invert());
    // The product is checked in both orders, with rotation and translation combined. An inverse
    // that negated the translation without rotating it back would fail here.
    expectNear(M(), start * inverse);
    expectNear(M(), inverse * start);

    M twice = inverse;
    ASSERT_TRUE(twice.invert());
    expectNear(start, twice);
}

TEST(Matrix4x4, InverseHasExactAffineColumn) {
    M m = rotationWithTranslation();
    // The small deviations in the fourth column are accepted but not carried over: the result gets
    // exactly 0, 0, 0, 1 there, so they cannot build up over repeated inversions.
    m(1, 3) = 0.000005;  // passes the affinity test
    m(3, 3) = 1.000004;
    ASSERT_TRUE(m.invert());
    EXPECT_EQ(0.0, m(0, 3));
    EXPECT_EQ(0.0, m(1, 3));
    EXPECT_EQ(0.0, m(2, 3));
    EXPECT_EQ(1.0, m(3, 3));
}

TEST(Matrix4x4, RefusesWhatItCannotInvertAndStaysUnchanged) {
    struct Case {
        const char* what;
        M matrix;
        bool inverts;
    };
    // Each case changes one element of a matrix that is known to invert, so that element alone
    // decides the outcome.
    auto withElement = [](int r, int c, double v) {
        M m = rotationWithTranslation();
        m(r, c) = v;
        return m;
    };
    // The bounds on the fourth column differ: 0.000005 is refused at (0,3) but accepted at (1,3)
    // and (2,3), where 0.00002 is refused. Scale 0.004 has a determinant of only 6.4e-8 and must
    // still invert, so a fixed limit on the determinant cannot serve as the test for singular
    // blocks. The dependent rows are refused at three scales for the same reason.
    const Case cases[] = {
        {"(0,3) above one millionth", withElement(0, 3, 0.000005), false},
        {"(1,3) within the looser bound", withElement(1, 3, 0.000005), true},
        {"(2,3) within the looser bound", withElement(2, 3, 0.000005), true},
        {"(1,3) beyond the bound", withElement(1, 3, 0.00002), false},
        {"(2,3) beyond the bound", withElement(2, 3, -0.00002), false},
        {"(3,3) not one", withElement(3, 3, 1.0001), false},
        {"scale 0.004", uniformScale(0.004), true},
        {"scale 0.005", uniformScale(0.005), true},
        {"third row the sum of the first two",
         fromRows({1, 2, 3, 0, 4, 5, 6, 0, 5, 7, 9, 0, 1, 1, 1, 1}), false},
        {"the same at millimetre scale",
         fromRows({1e-3, 2e-3, 3e-3, 0, 4e-3, 5e-3, 6e-3, 0, 5e-3, 7e-3, 9e-3, 0, 1, 1, 1, 1}),
         false},
        {"the same at kilometre scale",
         fromRows({1e3, 2e3, 3e3, 0, 4e3, 5e3, 6e3, 0, 5e3, 7e3, 9e3, 0, 1, 1, 1, 1}), false},
        {"flattened along z", fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1}), false},
        {"two parallel axes", fromRows({2, 2, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), false},
        {"all zero block", uniformScale(0), false},
        {"not a number", withElement(1, 1, std::nan("")), false},
        {"infinite", withElement(2, 2, HUGE_VAL), false},
    };
    for (const Case& c : cases) {
        M m = c.matrix;
        EXPECT_EQ(c.inverts, m.invert()) << c.what;
        if (!c.inverts) {
            // A refusal must leave no half-computed result behind, so the caller can go on using
            // the matrix.
            EXPECT_TRUE(sameBits(c.matrix, m)) << c.what;
        }
    }
    M scale = uniformScale(0.005);
    ASSERT_TRUE(scale.invert());
    EXPECT_NEAR(200.0, scale(0, 0), 1e-9);
}

// Whether a block is singular does not depend on the unit it is drawn in: a model at
// millimetre scale (entries about 1e-3, determinant about 1e-9) or far smaller inverts as
// well as one at metre scale, and scales differing between the axes are no flatness.
TEST(Matrix4x4, InvertsAtAnyScale) {
    const M rotated = rotationWithTranslation();
    for (double s : {1e-3, 1e-6, 1e-9, 1.0, 1e4}) {
        M start = rotated;
        // Only the 3x3 block is scaled and the translation stays at (1, 2, 3). For s = 1e-9 the
        // determinant is about 1e-27 and the inverse has entries of about 1e9, hence the looser
        // tolerance below.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) start(r, c) *= s;
        M inverse = start;
        ASSERT_TRUE(inverse.invert()) << "scale " << s;
        expectNear(M(), start * inverse, 1e-9);
        expectNear(M(), inverse * start, 1e-9);
    }
    // The axes differ in scale by a factor of 1e9, yet they are perpendicular and the block is
    // regular. The two tolerances follow the size of the expected values, 1e6 and 1e-3.
    M uneven = fromRows({1e-6, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e3, 0, 0, 0, 0, 1});
    ASSERT_TRUE(uneven.invert());
    EXPECT_NEAR(1e6, uneven(0, 0), 1e-3);
    EXPECT_NEAR(1e-3, uneven(2, 2), 1e-15);
}

TEST(MatrixConversions, HostArrayInBothForms) {
    const double host[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const M m = ci::math::matrix4x4FromArray(host);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(host[k], m[k]);

    // The host array has the translation in elements 12 to 14. The column form stores the
    // transpose, so the same numbers move to the end of the first three rows, elements 3, 7 and
    // 11.
    const sml::mat<double, 4, 4> columns = ci::math::matFromArray(host);
    EXPECT_EQ(5, columns.m[3]);
    EXPECT_EQ(6, columns.m[7]);
    EXPECT_EQ(7, columns.m[11]);
    EXPECT_EQ(1, columns(3, 3));

    // The column form is the transpose of the row form, both ways.
    const sml::mat<double, 4, 4> viaMatrix = ci::math::toMat(m);
    EXPECT_EQ(0, std::memcmp(columns.m, viaMatrix.m, sizeof columns.m));
    const M back = ci::math::toMatrix4x4(columns);
    EXPECT_TRUE(sameBits(m, back));

    // Each form has its own way back to the host layout. matToArray has to undo the transposition,
    // while matrix4x4ToArray keeps the order of the elements.
    double again[16], fromColumns[16];
    ci::math::matrix4x4ToArray(m, again);
    ci::math::matToArray(columns, fromColumns);
    EXPECT_EQ(0, std::memcmp(host, again, sizeof host));
    EXPECT_EQ(0, std::memcmp(host, fromColumns, sizeof host));
}

// The components keep their order as a 4x1 column. The way there and back may not alter a single
// bit, so the comparison uses memcmp and no tolerance.
TEST(MatrixConversions, VectorsToColumnVectorsAndBackBitForBit) {
    const ci::math::vec4<float> colour(1.0f, 0.5f, 0.25f, 1.0f);
    const sml::mat<float, 4, 1> column = ci::math::toMat(colour);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(colour[k], column.m[k]);
    const ci::math::vec4<float> back = ci::math::toVec4(column);
    EXPECT_EQ(0, std::memcmp(&colour, &back, sizeof colour));

    const ci::math::vec2<int> size(640, 480);
    const ci::math::vec2<int> size2 = ci::math::toVec2(ci::math::toMat(size));
    EXPECT_EQ(640, size2.x());
    EXPECT_EQ(480, size2.y());
    const ci::math::vec3<float> p(1, 2, 3);
    const ci::math::vec3<float> p2 = ci::math::toVec3(ci::math::toMat(p));
    EXPECT_EQ(0, std::memcmp(&p, &p2, sizeof p));
}

}  // namespace
