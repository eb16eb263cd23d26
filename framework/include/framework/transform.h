#pragma once
// Host transformations as matrices, and the host class-name test, free of the host.
//
// The host hands a transformation out as 16 numbers (`to_a`) in column order: number 4c + r
// is row r, column c of a homogeneous matrix that maps the column vector (x, y, z, 1); the
// translation is at numbers 12 to 14 and the weight at number 15. The mapped point is the
// result divided by its weight, so an array whose weight is not 1 maps points as the same
// array divided by that weight.
//
// `sml::mat<double,4,4>` holds the column-vector form (p' = M p, translation in column 3),
// `ci::math::matrix4x4<double>` the row-vector form (p' = p M, translation in row 3). The
// conversions from the host array give matrices with weight exactly 1 that map every point as
// the host does.
#include <array>
#include <string>

#include <ci/math/matrix4x4.h>
#include <ci/math/vec.h>
#include <sml/mat.h>

namespace iface {

using host_xform_array = std::array<double, 16>;

// Column-vector matrix from the host array. Answers false, leaving `out` unchanged, when the
// array is not affine: numbers 3, 7 and 11 not 0, a weight of 0, or a number not finite.
bool xform_from_host_array(const host_xform_array& a, sml::mat<double, 4, 4>& out);

// Row-vector matrix from the host array, as above.
bool xform_from_host_array(const host_xform_array& a, ci::math::matrix4x4<double>& out);

// The host array of a matrix: number 4c + r is element (r, c) of the column-vector form.
host_xform_array xform_to_host_array(const sml::mat<double, 4, 4>& m);
host_xform_array xform_to_host_array(const ci::math::matrix4x4<double>& m);

// Column-vector matrix from a transformation given as its origin, its axis directions and a
// scale factor along each axis: column c is axis c times scale c, column 3 the origin (which
// no scale touches), bottom row 0, 0, 0, 1.
sml::mat<double, 4, 4> xform_from_axes(const ci::math::vec3<double>& origin,
                                       const ci::math::vec3<double>& xaxis,
                                       const ci::math::vec3<double>& yaxis,
                                       const ci::math::vec3<double>& zaxis, double xscale,
                                       double yscale, double zscale);

// True when the host class name `class_name` (as `object.class.name` gives it) names the class
// `name`: either exactly, or after the host's own module prefix "Sketchup::". "Sketchup::Face"
// matches "Face"; "Geom::Transformation" matches only itself.
bool host_class_name_matches(const std::string& class_name, const std::string& name);

}  // namespace iface
