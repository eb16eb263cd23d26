// The host class table, class tests, and host transformations as matrices.
#include <stdexcept>

#include "framework/host_interface.h"
#include "framework/sketchup_extension.h"
#include "framework/transform.h"

// Has to run before the class tests and before a matrix is turned into a host object. A constant
// that the host lacks throws out of const_get, and the entries after it stay unset.
void SketchUpExtension::fill_class_table() {
    const VALUE sketchup = iface::top_constant("Sketchup");
    m_classes[Sketchup] = sketchup;
    const std::pair<RubyClass, const char*> host_classes[] = {
        {AttributeDictionary, "AttributeDictionary"},
        {Entity, "Entity"},
        {Drawingelement, "Drawingelement"},
        {ComponentDefinition, "ComponentDefinition"},
        {ComponentInstance, "ComponentInstance"},
        {DefinitionList, "DefinitionList"},
        {Group, "Group"},
        {ConstructionPoint, "ConstructionPoint"},
        {Face, "Face"},
        {Edge, "Edge"},
        {Vertex, "Vertex"},
        {SectionPlane, "SectionPlane"},
        {Model, "Model"},
        {Image, "Image"},
        {Material, "Material"},
    };
    for (const auto& c : host_classes)
        m_classes[c.first] = iface::const_get(sketchup, c.second);
    const VALUE geom = iface::top_constant("Geom");
    const VALUE transformation = iface::const_get(geom, "Transformation");
    m_classes[Transformation] = transformation;
    // Both kinds share one host class, so a test for either gives the same answer.
    m_classes[Transformation2] = transformation;
    m_classes[Point3d] = iface::const_get(geom, "Point3d");
    m_classes[Vector3d] = iface::const_get(geom, "Vector3d");
}

// A kind that is not in the table gives nil and no error.
VALUE SketchUpExtension::rb_class(RubyClass kind) const {
    auto found = m_classes.find(kind);
    return found == m_classes.end() ? iface::host_nil : found->second;
}

bool SketchUpExtension::is_of_class(VALUE object, RubyClass kind) const {
    auto found = m_classes.find(kind);
    // Exact match only: an object of a subclass fails, and so does one with a singleton class,
    // since class_of then gives that singleton.
    return found != m_classes.end() && iface::class_of(object) == found->second;
}

bool SketchUpExtension::is_kind_of_class(VALUE object, RubyClass kind) const {
    // The comparison of classes needs no call into Ruby; only when it fails is the object asked
    // through is_a?, which accepts subclasses too.
    if (is_of_class(object, kind))
        return true;
    auto found = m_classes.find(kind);
    return found != m_classes.end() &&
           iface::is_true(iface::call(object, "is_a?", {found->second}));
}

std::string SketchUpExtension::rb_class_name(VALUE object) const {
    // Ruby's `class` method passes over singleton classes, unlike class_of. A class without a name
    // gives an empty string.
    return iface::to_s(iface::call(iface::call(object, "class"), "name"));
}

bool SketchUpExtension::is_of_class(VALUE object, const std::string& name) const {
    return iface::host_class_name_matches(rb_class_name(object), name);
}

namespace {

bool responds_to(VALUE object, const char* method) {
    return iface::is_true(iface::call(object, "respond_to?", {iface::str_new(method)}));
}

ci::math::vec3<double> host_vec3(VALUE v) {
    return ci::math::vec3<double>(iface::to_double(iface::call(v, "x")),
                                  iface::to_double(iface::call(v, "y")),
                                  iface::to_double(iface::call(v, "z")));
}

}  // namespace

// The host's own 16 numbers are used when the object gives them, since they are the matrix the
// host maps points with; an object without them is read through its origin, axes and scales.
sml::mat<double, 4, 4> SketchUpExtension::convert_xform(VALUE transformation) const {
    if (responds_to(transformation, "to_a")) {
        const VALUE numbers = iface::call(transformation, "to_a");
        // Any other answer of to_a is not an error; the axes are tried instead.
        if (iface::is_array(numbers) && iface::array_length(numbers) == 16) {
            iface::host_xform_array a;
            for (long k = 0; k < 16; ++k)
                a[k] = iface::to_double(iface::array_at(numbers, k));
            sml::mat<double, 4, 4> m;
            // Sixteen numbers that form no affine matrix do throw: the axes are not tried as a
            // second source, as they could hide the difference.
            if (iface::xform_from_host_array(a, m))
                return m;
            throw std::runtime_error("the host transformation is not affine");
        }
    }
    // All seven methods are looked for before the first is called, so a wrong object gives this
    // message and not a Ruby error from halfway through.
    for (const char* method : {"origin", "xaxis", "yaxis", "zaxis", "xscale", "yscale", "zscale"})
        if (!responds_to(transformation, method))
            throw std::runtime_error("the object is no host transformation");
    return iface::xform_from_axes(
        host_vec3(iface::call(transformation, "origin")),
        host_vec3(iface::call(transformation, "xaxis")),
        host_vec3(iface::call(transformation, "yaxis")),
        host_vec3(iface::call(transformation, "zaxis")),
        iface::to_double(iface::call(transformation, "xscale")),
        iface::to_double(iface::call(transformation, "yscale")),
        iface::to_double(iface::call(transformation, "zscale")));
}

VALUE SketchUpExtension::convert_xform(const sml::mat<double, 4, 4>& matrix) {
    const iface::host_xform_array a = iface::xform_to_host_array(matrix);
    // Needs the filled class table: without it rb_class gives nil, and calling `new` on nil
    // throws.
    return iface::call(rb_class(Transformation2), "new",
                       {iface::float_array_new(std::vector<double>(a.begin(), a.end()))});
}
