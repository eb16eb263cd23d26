/*
 * Converts transformations between the host's arrays of 16 numbers and two 4x4 matrix types,
 * builds a matrix from axes, and compares host class names. Incoming arrays go through normalised
 * first, and when it refuses one the caller's matrix stays unwritten. The outgoing conversions
 * check nothing.
 */
#include "framework/transform.h"

#include <cmath>

namespace iface {

namespace {

const char host_module_prefix[] = "Sketchup::";

// The host array scaled to weight 1; false when it is not an affine transformation.
bool normalised(const host_xform_array& a, host_xform_array& out) {
    // Without this test an infinite a[15] would pass the checks below and turn every finite
    // element into zero.
    for (double v : a)
        if (!std::isfinite(v))
            return false;
    if (a[3] != 0.0 || a[7] != 0.0 || a[11] != 0.0 || a[15] == 0.0)
        return false;
    // Dividing by the weight keeps the meaning: with a[15] = 2, an element of 10 becomes 5.
    const double w = a[15];
    for (int k = 0; k < 16; ++k)
        out[k] = a[k] / w;
    out[15] = 1.0;
    return true;
}

}  // namespace

bool xform_from_host_array(const host_xform_array& a, sml::mat<double, 4, 4>& out) {
    host_xform_array n;
    if (!normalised(a, n))
        return false;
    out = ci::math::matFromArray(n.data());
    return true;
}

bool xform_from_host_array(const host_xform_array& a, ci::math::matrix4x4<double>& out) {
    host_xform_array n;
    if (!normalised(a, n))
        return false;
    out = ci::math::matrix4x4FromArray(n.data());
    return true;
}

host_xform_array xform_to_host_array(const sml::mat<double, 4, 4>& m) {
    host_xform_array a;
    ci::math::matToArray(m, a.data());
    return a;
}

host_xform_array xform_to_host_array(const ci::math::matrix4x4<double>& m) {
    host_xform_array a;
    ci::math::matrix4x4ToArray(m, a.data());
    return a;
}

sml::mat<double, 4, 4> xform_from_axes(const ci::math::vec3<double>& origin,
                                       const ci::math::vec3<double>& xaxis,
                                       const ci::math::vec3<double>& yaxis,
                                       const ci::math::vec3<double>& zaxis, double xscale,
                                       double yscale, double zscale) {
    const ci::math::vec3<double>* axes[3] = {&xaxis, &yaxis, &zaxis};
    const double scales[3] = {xscale, yscale, zscale};
    sml::mat<double, 4, 4> m{};
    // Axis c fills column c, multiplied by its own scale, so xaxis (1, 0, 0) with xscale 2 gives
    // m(0, 0) = 2. The origin goes into the last column unscaled.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m(r, c) = (*axes[c])[r] * scales[c];
        m(r, 3) = origin[r];
    }
    m(3, 3) = 1.0;
    return m;
}

// "Sketchup::Face" matches "Face", but "Face" does not match "Sketchup::Face": the prefix is
// optional on the class name alone.
bool host_class_name_matches(const std::string& class_name, const std::string& name) {
    if (class_name == name)
        return true;
    const std::string prefix = host_module_prefix;
    return class_name.size() > prefix.size() && class_name.compare(0, prefix.size(), prefix) == 0 &&
           class_name.compare(prefix.size(), std::string::npos, name) == 0;
}

}  // namespace iface
