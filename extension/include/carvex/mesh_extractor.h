#pragma once
// Reading one element of the host model (a group, a component instance, a component definition
// or the model itself) into one triangle mesh in model coordinates.
//
// The walk descends through nested groups and component instances, composes their
// transformations (row-vector form: a nested element's transformation in model coordinates is
// its own transformation times its parent's), hands the innermost material that is not nil down
// to faces that have none, and appends each visible face's triangulation as the host gives it:
// points, texture coordinates of both sides, normals and the materials of both sides.
//
// A placement that mirrors (negative determinant) reverses the corner order of every triangle it
// carries, so that a mirrored solid keeps its outside out. An element that lies inside other
// groups or component instances is read through their placements (through the first instance
// of each definition on the way up), so its mesh and its bounds are in model coordinates too.
//
// Every host call goes through the host adapter; a Ruby error raised by one arrives as
// iface::ruby_error, and the mesh being filled never holds half of a face.
#include <ci/math/matrix4x4.h>

#include "carvex/mesh.h"
#include "framework/host_value.h"

class SketchUpExtensionModel;

namespace carvexsketchup {

typedef ci::math::matrix4x4<double> Matrix;

class MeshExtractor {
public:
    // The per-model object of the model the elements belong to; not owned.
    explicit MeshExtractor(SketchUpExtensionModel* model);

    // A new mesh, never null: the element's faces and its bounding box, both in model
    // coordinates. Nil gives a mesh without triangles and with the inverted bounds of a fresh
    // mesh; an element that is no group, component or model gives one without triangles whose
    // bounds are the element's box.
    MeshPtr extract(VALUE element) const;

    // The walk: appends the faces of the element with the inherited material (a host material
    // or nil) and the transformation from the element's parent to the model.
    void extract(VALUE element, VALUE material, const Matrix& transformation, Mesh& mesh) const;

    // The matrix of a host transformation: from its origin, axes and scales when it answers
    // all of them, otherwise from the sixteen numbers of its `to_a`.
    static void extractTransformation(VALUE transformation, Matrix& out);

    // Appends one host face: its points moved by `transformation`, its normals by
    // `normalTransformation`, the corners of each triangle reversed when `transformation`
    // mirrors, and its materials (each side's own, else `material`) recorded by entity id.
    void extractMesh(VALUE face, VALUE material, const Matrix& transformation,
                     const Matrix& normalTransformation, Mesh& mesh) const;

    // The transformation from the coordinates of the element's parent to the model's: the
    // placements of the groups and component instances around it, innermost first (the first
    // instance of a definition that has several); the identity for a top-level element, a
    // definition or the model.
    Matrix parentToModel(VALUE element) const;

private:
    SketchUpExtensionModel* m_model;
};

// Whether the transformation turns space inside out (its upper-left 3 x 3 block has a negative
// determinant).
bool mirrors(const Matrix& transformation);

// The normal transformation of a placement: the transpose of its inverse. A placement that
// cannot be inverted (scaled flat, or not affine) throws std::runtime_error: there is no
// sound normal for its faces, and they enclose no volume.
Matrix normalTransformation(const Matrix& transformation);

}  // namespace carvexsketchup
