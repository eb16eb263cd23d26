/*
 * Checks the conversion between the host's arrays of 16 numbers and two matrix forms: one for
 * column vectors, and its transpose for row vectors. A shared table pairs each host array with
 * points and their expected images, and the tests read every array into both forms and map the
 * points through them. Further tests write matrices back to arrays, refuse arrays that are not
 * affine, and build a matrix from axes. The last one covers the matching of host class names.
 */
#include "framework/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using ci::math::matrix4x4;
using ci::math::vec3;
using iface::host_xform_array;
using Mat = sml::mat<double, 4, 4>;

// p' = M p for the column-vector form.
vec3<double> apply(const Mat& m, const vec3<double>& p) {
    // The bottom row is left out and nothing is divided by a weight, so this holds only for
    // matrices whose last row is 0, 0, 0, 1. The host array test checks that row for every case.
    double out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2] + m(r, 3);
    return {out[0], out[1], out[2]};
}

// The tolerance is absolute, which suits the small coordinates used here; much larger ones could
// miss it through rounding alone.
void expect_point(const vec3<double>& got, const vec3<double>& want, const std::string& what) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-12) << what << ", coordinate " << k;
}

// Host arrays written out as the host's `to_a` gives them: column after column, translation
// at 12 to 14, weight at 15.
struct Case {
    const char* name;
    host_xform_array host;
    std::vector<std::pair<vec3<double>, vec3<double>>> points;  // point, its image
};

const std::vector<Case>& cases() {
    // The first entry must stay the translation (5, 6, 7), since the round trip test picks it by
    // index. In the rotation, (1, 0, 0) takes the first column (0, 1, 0) plus (1, 2, 3), which
    // gives (1, 3, 3). With weight 2, (2, 2, 2) plus (10, 12, 14) is (12, 14, 16), and half of
    // that is (6, 7, 8).
    static const std::vector<Case> all = {
        {"translation (5, 6, 7)",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1},
         {{{0, 0, 0}, {5, 6, 7}}, {{1, 2, 3}, {6, 8, 10}}}},
        {"rotation 90 degrees about z, then translation (1, 2, 3)",
         {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1},
         {{{1, 0, 0}, {1, 3, 3}}, {{0, 1, 0}, {0, 2, 3}}, {{1, 2, 3}, {-1, 3, 6}}}},
        {"scale (2, 3, 4)",
         {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1},
         {{{1, 1, 1}, {2, 3, 4}}, {{-1, 2, 0.5}, {-2, 6, 2}}}},
        {"mirror in the plane x = 0",
         {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {{{1, 2, 3}, {-1, 2, 3}}, {{-4, 0, 0}, {4, 0, 0}}}},
        {"uniform scale 2 held in the weight",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5},
         {{{1, 2, 3}, {2, 4, 6}}}},
        {"translation with weight 2",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 12, 14, 2},
         {{{0, 0, 0}, {5, 6, 7}}, {{2, 2, 2}, {6, 7, 8}}}},
    };
    return all;
}

TEST(TransformHostArray, MatricesMapPointsAsTheHostDoes) {
    for (const Case& c : cases()) {
        Mat col;
        matrix4x4<double> row;
        ASSERT_TRUE(iface::xform_from_host_array(c.host, col)) << c.name;
        ASSERT_TRUE(iface::xform_from_host_array(c.host, row)) << c.name;
        // This row comes out the same for the weights 0.5 and 2 as well: the weight is divided
        // into the other elements and not kept.
        EXPECT_EQ(col(3, 0), 0.0);
        EXPECT_EQ(col(3, 1), 0.0);
        EXPECT_EQ(col(3, 2), 0.0);
        EXPECT_EQ(col(3, 3), 1.0) << c.name;
        for (const auto& [p, image] : c.points) {
            expect_point(apply(col, p), image, std::string(c.name) + " (column form)");
            expect_point(row.transformPoint(p), image, std::string(c.name) + " (row form)");
        }
        // The two forms are each other's transpose.
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(col(r, k), row(k, r)) << c.name;
    }
}

TEST(TransformHostArray, WeightOneArraysRoundTripExactly) {
    for (const Case& c : cases()) {
        // Reading loses the weight, so such an array cannot come back as it was: a translation of
        // (10, 12, 14) with weight 2 is read as (5, 6, 7) with weight 1.
        if (c.host[15] != 1.0)
            continue;
        Mat col;
        matrix4x4<double> row;
        ASSERT_TRUE(iface::xform_from_host_array(c.host, col));
        ASSERT_TRUE(iface::xform_from_host_array(c.host, row));
        EXPECT_EQ(iface::xform_to_host_array(col), c.host) << c.name;
        EXPECT_EQ(iface::xform_to_host_array(row), c.host) << c.name;
    }
    // The translation sits in column 3 of the column form, elements 3, 7 and 11.
    Mat col;
    ASSERT_TRUE(iface::xform_from_host_array(cases()[0].host, col));
    // A single index counts row after row, so 7 is row 1, column 3.
    EXPECT_EQ(col[3], 5.0);
    EXPECT_EQ(col[7], 6.0);
    EXPECT_EQ(col[11], 7.0);
}

TEST(TransformHostArray, NonAffineArraysAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const host_xform_array bad[] = {
        {1, 0, 0, 0.1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},  // perspective
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},    // weight 0
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, nan, 0, 0, 1},  // not a number
    };
    for (const host_xform_array& a : bad) {
        Mat col{};
        // A mark that must survive: a refused array leaves the caller's matrix as it was.
        col(0, 0) = 42;
        matrix4x4<double> row;
        row(0, 0) = 42;
        EXPECT_FALSE(iface::xform_from_host_array(a, col));
        EXPECT_FALSE(iface::xform_from_host_array(a, row));
        EXPECT_EQ(col(0, 0), 42.0);
        EXPECT_EQ(row(0, 0), 42.0);
    }
}

TEST(TransformAxes, ScalesApplyToAxesNotToTheOrigin) {
    // The origin is (1, 2, 3) and only the x axis is scaled, by 2. The point (1, 0, 0) therefore
    // lands at (2 + 1, 2, 3).
    const Mat m = iface::xform_from_axes({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2, 1, 1);
    EXPECT_EQ(m(0, 0), 2.0);
    EXPECT_EQ(m(0, 3), 1.0);
    EXPECT_EQ(m(1, 3), 2.0);
    EXPECT_EQ(m(2, 3), 3.0);
    expect_point(apply(m, {1, 0, 0}), {3, 2, 3}, "scaled axes");

    // Rotated axes with scales agree with the host array of the same transformation.
    const Mat axes = iface::xform_from_axes({1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 2, 3, 4);
    Mat array;
    // Each group of four is an axis times its scale: (0, 1, 0) by 2 gives 0, 2, 0 and (-1, 0, 0)
    // by 3 gives -3, 0, 0. The origin follows unscaled.
    ASSERT_TRUE(iface::xform_from_host_array({0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1},
                                             array));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(axes[k], array[k]) << k;
}

TEST(TransformClassName, OnlyTheHostModulePrefixIsStripped) {
    struct NameCase {
        const char* class_name;
        const char* name;
        bool matches;
    };
    // A name matches either the whole class name or what follows "Sketchup::", with case
    // respected. "MyModule::" is also ten characters long, so the prefix must be compared by its
    // text and not by its length. A bare prefix does not match the empty name, and "Short" is
    // shorter than the prefix itself.
    const NameCase names[] = {
        {"Sketchup::Face", "Face", true},
        {"Sketchup::Face", "Sketchup::Face", true},
        {"Face", "Face", true},
        {"Sketchup::Entities", "Entity", false},
        {"Sketchup::Face", "face", false},
        {"Geom::Transformation", "Geom::Transformation", true},
        {"Geom::Transformation", "Transformation", false},
        {"Geom::Transformation", "sformation", false},  // a blind ten-character cut matched this
        {"MyModule::Face", "Face", false},
        {"Sketchup::", "", false},
        {"Short", "rt", false},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(iface::host_class_name_matches(c.class_name, c.name), c.matches)
            << c.class_name << " / " << c.name;
}

}  // namespace
